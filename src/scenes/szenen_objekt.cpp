/*
 * Turns the highlight markers of one group into sections on the recording's frame grid and writes
 * the result as JSON. Overlapping clips are merged first; each merged range is then rounded to
 * frames, kept on its side of every kick-off, pushed behind the previous section and cut at the
 * end of the recording. Only then are the key moments placed, because their limits depend on the
 * final section edges. Times stay exact fractions until they are stored as kick-off seconds or
 * written out.
 */
#include "scenes/szenen_objekt.hpp"

#include <algorithm>
#include <cmath>

#include "common/json_zugriff.hpp"
#include "scenes/konstanten.hpp"
#include "scenes/spieluhr.hpp"
#include "scenes/szenen_fehler.hpp"
#include "scenes/tore.hpp"

namespace fieldreel::szenen {
namespace {

const Bruch MIKROSEKUNDE(1, 1'000'000);  // tolerance of a time turned into a frame number, in frames

// A merged time range and the markers that formed it. The pointers refer to the caller's marker
// list, which must outlive this and stay unchanged.
struct Zusammengefasst {
  Bruch start;
  Bruch end;
  std::vector<const Marker*> markers;
};

bool ist_tafel_quelle(std::string_view quelle) {
  return std::find(TAFEL_QUELLEN.begin(), TAFEL_QUELLEN.end(), quelle) != TAFEL_QUELLEN.end();
}

// Clips are sorted by start and joined while the next begins no later than the current range ends:
// 10–20, 20–25 and 30–35 s give 10–25 and 30–35. Clips with equal starts keep their list order.
std::vector<Zusammengefasst> zusammenfassen(const std::vector<Marker>& markers, const std::string& gruppe) {
  struct Clip {
    Bruch start;
    Bruch end;
    const Marker* marker;
  };
  std::vector<Clip> clips;
  for (const auto& marker : markers) {
    if (!marker.ist_highlight() || marker.excluded || marker.gruppe() != gruppe) continue;
    const Segment clip = get_marker_clip_range(marker);
    clips.push_back({sekunden_bruch(clip.start), sekunden_bruch(clip.end), &marker});
  }
  std::stable_sort(clips.begin(), clips.end(), [](const Clip& a, const Clip& b) { return a.start < b.start; });
  std::vector<Zusammengefasst> bereiche;
  for (const auto& clip : clips) {
    if (!bereiche.empty() && clip.start <= bereiche.back().end) {
      // The later end wins, since a clip can lie wholly inside the range: 12–15 must not shorten
      // 10–30.
      bereiche.back().end = max(bereiche.back().end, clip.end);
      bereiche.back().markers.push_back(clip.marker);
    } else {
      bereiche.push_back({clip.start, clip.end, {clip.marker}});
    }
  }
  return bereiche;
}

// First frame of the half begun by a kick-off: ceil(k × fps − 1e-6).
std::int64_t anpfiff_bild(const Bruch& anpfiff, const Bruch& fps) { return (anpfiff * fps - MIKROSEKUNDE).aufgerundet(); }

// Section start frame: the nearest frame, never moved across a kick-off.
std::int64_t start_bild(const Bruch& start, const Bruch& fps, const std::vector<Bruch>& anpfiffe) {
  std::int64_t s = (start * fps).gerundet();
  for (const auto& anpfiff : anpfiffe) {
    const std::int64_t k_f = anpfiff_bild(anpfiff, fps);
    // At 25 fps a kick-off at 10.01 s opens its half at frame 251. A start at 10.01 rounds to 250
    // and is moved up to 251, otherwise zweite_halbzeit would put the section in the half before.
    if (start >= anpfiff && s < k_f) s = k_f;
    else if (start < anpfiff && s >= k_f) s = k_f - 1;
  }
  return s;
}

// Places a marker's key moment inside its finished section. Moments from a scoreboard source may
// use the whole section, others in a long section keep a margin to both edges, and in a short
// section they go to the middle whatever their own time.
Moment moment_von(const Marker& marker, std::optional<double> video_dauer, const Abschnitt& abschnitt,
                  const Bruch& fps, bool ist_lang) {
  const Schluesselmoment schluessel = schluesselmoment(marker, video_dauer);
  const Bruch roh(schluessel.t_us, 1'000'000);
  Moment moment;
  moment.marker_id = marker.id.value_or("");
  moment.art = marker.type.value_or("");
  moment.rang = rang(moment.art);
  moment.sicherheit = schluessel.sicherheit;
  moment.quelle = schluessel.quelle;
  moment.ist_tor = moment.art == "tor";
  if (moment.ist_tor && (marker.team == "home" || marker.team == "away")) moment.team = marker.team;
  const Bruch rand = sekunden_bruch(MOMENT_RAND_S);
  if (ist_tafel_quelle(moment.quelle)) {
    // E is exclusive, so the latest allowed time is the start of the last frame: for frames 100 to
    // 150 at 25 fps that is 5.96 s, not 6.
    moment.t = begrenzt(roh, abschnitt.S, abschnitt.E - Bruch(1) / fps);
  } else if (ist_lang) {
    moment.t = begrenzt(roh, abschnitt.S + rand, abschnitt.E - rand);
  } else {
    moment.t = (abschnitt.S + abschnitt.E) / Bruch(2);
  }
  return moment;
}

}  // namespace

Bruch SzenenObjekt::video_dauer_aus() const {
  Bruch summe(0);
  for (const auto& abschnitt : abschnitte) summe = summe + Bruch(abschnitt.n_bilder()) / fps;
  return summe;
}

nlohmann::json SzenenObjekt::als_json() const {
  nlohmann::json liste = nlohmann::json::array();
  for (const auto& abschnitt : abschnitte) {
    nlohmann::json momente = nlohmann::json::array();
    for (const auto& moment : abschnitt.momente) {
      nlohmann::json eintrag{{"marker_id", moment.marker_id}, {"art", moment.art},
                             {"t", sekunden_6(moment.t)},     {"rang", moment.rang},
                             {"sicherheit", moment.sicherheit}, {"quelle", moment.quelle}};
      if (moment.ist_tor) eintrag["team"] = oder_null(moment.team);
      momente.push_back(std::move(eintrag));
    }
    // The extra keys go in first so that the section's own values overwrite any of the same name.
    nlohmann::json eintrag = abschnitt.zusatz.is_object() ? abschnitt.zusatz : nlohmann::json::object();
    eintrag["i"] = abschnitt.i;
    eintrag["S"] = sekunden_6(abschnitt.S);
    eintrag["E"] = sekunden_6(abschnitt.E);
    eintrag["n_bilder"] = abschnitt.n_bilder();
    eintrag["marker_ids"] = abschnitt.marker_ids;
    eintrag["momente"] = std::move(momente);
    if (abschnitt.fest) eintrag["fest"] = true;
    liste.push_back(std::move(eintrag));
  }
  return {{"format", "fieldreel-szenen"},
          {"version", 1},
          {"quelle",
           {{"datei", oder_null(datei)},
            {"fps", fps.als_double()},
            {"dauer", dauer ? nlohmann::json(sekunden_6(*dauer)) : nlohmann::json(nullptr)},
            {"hat_ton", hat_ton}}},
          {"gruppe_id", gruppe_id},
          {"abschnitte", std::move(liste)},
          {"anpfiffe", anpfiffe},
          {"video_dauer_aus", sekunden_6(video_dauer_aus())}};
}

SzenenObjekt abschnitte_aus_markern(const std::vector<Marker>& markers, const std::optional<std::string>& gruppe_id,
                                    const Bruch& fps, std::optional<double> video_dauer, bool hat_ton,
                                    const std::optional<std::string>& datei) {
  if (fps <= Bruch(0)) throw SzenenFehler("fps_ungueltig", "fps muss groesser 0 sein.");
  if (video_dauer && !std::isfinite(*video_dauer)) video_dauer.reset();

  SzenenObjekt objekt;
  objekt.datei = datei;
  objekt.fps = fps;
  objekt.dauer = video_dauer;
  objekt.hat_ton = hat_ton;
  objekt.gruppe_id = ziel_gruppe(gruppe_id);

  std::vector<Bruch> anpfiffe;
  for (double zeit : _anpfiffe_alle(markers)) {
    anpfiffe.push_back(sekunden_bruch(zeit));
    objekt.anpfiffe.push_back(sekunden_6(zeit));
  }

  std::optional<std::int64_t> letzte_grenze;
  // Only whole frames count: 10.03 s at 25 fps is 250.75, so no section may end after frame 250.
  if (video_dauer) letzte_grenze = (sekunden_bruch(*video_dauer) * fps + MIKROSEKUNDE).abgerundet();
  const Bruch lang_ab = Bruch(1) - Bruch(1, 1'000'000'000);

  std::optional<std::int64_t> vorige_ende;
  for (const auto& bereich : zusammenfassen(markers, objekt.gruppe_id)) {
    std::int64_t s = start_bild(bereich.start, fps, anpfiffe);
    // At least one frame remains: 2.00–2.01 s at 25 fps starts at frame 50 and its length of 0.25
    // frames rounds to 0, so the end becomes 51.
    std::int64_t e = s + std::max<std::int64_t>(1, (bereich.end * fps - Bruch(s)).gerundet());
    // Ranges apart in time can still meet on the grid through rounding, the one-frame minimum or a
    // kick-off shift. The later section gives way, which keeps the order szenen_pruefen demands.
    if (vorige_ende && s < *vorige_ende) {
      s = *vorige_ende;
      e = std::max(e, s + 1);
    }
    if (letzte_grenze && e > *letzte_grenze) e = *letzte_grenze;
    // A section starting at or after the recording's end has nothing left and is dropped; `i` is
    // taken from the kept sections, so the numbering has no gaps.
    if (e - s < 1) continue;

    Abschnitt abschnitt;
    abschnitt.i = static_cast<int>(objekt.abschnitte.size());
    abschnitt.s_bild = s;
    abschnitt.e_bild = e;
    abschnitt.S = Bruch(s) / fps;
    abschnitt.E = Bruch(e) / fps;
    // Measured after all shifts and cuts, so a range cut down by the recording's end can count as
    // short.
    const bool ist_lang = Bruch(e - s) / fps >= lang_ab;
    for (const Marker* marker : bereich.markers) {
      abschnitt.marker_ids.push_back(marker->id.value_or(""));
      abschnitt.momente.push_back(moment_von(*marker, video_dauer, abschnitt, fps, ist_lang));
    }
    // The id breaks ties, so moments at the same time do not depend on the marker order unless
    // their ids are equal too.
    std::stable_sort(abschnitt.momente.begin(), abschnitt.momente.end(), [](const Moment& a, const Moment& b) {
      if (a.t != b.t) return a.t < b.t;
      return a.marker_id < b.marker_id;
    });
    vorige_ende = e;
    objekt.abschnitte.push_back(std::move(abschnitt));
  }
  return objekt;
}

}  // namespace fieldreel::szenen
