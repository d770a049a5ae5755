/*
 * Decides at which source time a marker's event counts and derives the score from the goals. A
 * marker's clip and time show whether it was set live, and that selects how its key moment is
 * found. For the score, goals are first freed of copies and given their counting time, then goals
 * from earlier files are put in front, and the resulting list is what the score functions expect.
 * Clip geometry is compared in whole microseconds so that tolerances are exact, while score times
 * remain plain seconds.
 */
#include "scenes/tore.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "scenes/bruch.hpp"
#include "scenes/konstanten.hpp"
#include "scenes/segmente.hpp"

namespace fieldreel::szenen {
namespace {

constexpr std::int64_t MIKRO = 1'000'000;

struct ClipUs {
  std::int64_t start = 0;
  std::int64_t end = 0;
};

ClipUs clip_us(const Marker& marker) {
  const Segment clip = get_marker_clip_range(marker);
  return ClipUs{mikros(clip.start), mikros(clip.end)};
}

// An anchor reckoned from the end of a very short clip can fall before its start; it is then moved
// to the start.
std::int64_t in_clip(std::int64_t t, const ClipUs& clip) { return std::max(clip.start, std::min(clip.end, t)); }

bool hat_live_praefix(const Marker& marker) {
  if (!marker.id) return false;
  return std::any_of(LIVE_ID_PRAEFIXE.begin(), LIVE_ID_PRAEFIXE.end(),
                     [&](std::string_view praefix) { return marker.id->starts_with(praefix); });
}

}  // namespace

// A known id prefix settles the question. Otherwise both clip edges must sit at the live distances
// from the marker's time, where an edge cut off by the start or end of the file is accepted too.
bool ist_live_szene(const Marker& marker, std::optional<double> video_dauer) {
  if (hat_live_praefix(marker)) return true;
  if (!marker.clip_start || !marker.clip_end) return false;
  const std::int64_t toleranz = mikros(GEOMETRIE_TOLERANZ_S);
  const std::int64_t t = mikros(marker.zeit());
  const std::int64_t anfang = mikros(*marker.clip_start);
  const std::int64_t ende = mikros(*marker.clip_end);
  // Either the full lead lies before the marker, or the clip begins at the start of the file and
  // the marker came too early for a full lead.
  const bool vorne = std::llabs(t - anfang - mikros(LIVE_VORLAUF_S)) <= toleranz ||
                     (anfang <= toleranz && t < mikros(LIVE_VORLAUF_S) + toleranz);
  // The marker's own file end takes precedence over the given length. If the chosen value is not
  // finite, the end counts as unknown and only the full lag is accepted.
  std::optional<double> datei_ende = marker.datei_ende ? marker.datei_ende : video_dauer;
  if (datei_ende && !std::isfinite(*datei_ende)) datei_ende.reset();
  const bool hinten = std::llabs(ende - t - mikros(LIVE_NACHLAUF_S)) <= toleranz ||
                      (datei_ende && std::llabs(ende - mikros(*datei_ende)) <= toleranz &&
                       ende - t < mikros(LIVE_NACHLAUF_S) + toleranz);
  return vorne && hinten;
}

namespace {

// A live goal is reckoned back from the marker's time; for other goals that time is ignored and
// the anchor lies a fixed span before the clip's end.
std::int64_t tor_anker_us(const Marker& marker, std::optional<double> video_dauer, const ClipUs& clip) {
  const std::int64_t roh = ist_live_szene(marker, video_dauer) ? mikros(marker.zeit()) - mikros(LIVE_TIPP_VERSATZ_S)
                                                                : clip.end - mikros(TOR_ZAEHLT_VOR_ENDE);
  return in_clip(roh, clip);
}

}  // namespace

double tor_anker(const Marker& marker, std::optional<double> video_dauer) {
  return static_cast<double>(tor_anker_us(marker, video_dauer, clip_us(marker))) / 1e6;
}

Schluesselmoment schluesselmoment(const Marker& marker, std::optional<double> video_dauer) {
  const ClipUs clip = clip_us(marker);
  const std::int64_t t = mikros(marker.zeit());
  const std::int64_t toleranz = mikros(GEOMETRIE_TOLERANZ_S);
  const std::int64_t vor_ende = clip.end - mikros(TOR_ZAEHLT_VOR_ENDE);
  const bool ist_tor = marker.ist_typ("tor");
  const bool live = ist_live_szene(marker, video_dauer);
  Schluesselmoment moment;
  // The first matching case wins, so the order matters: an explicit key moment beats everything,
  // goals come before other live scenes, and the position of the marker within its clip is looked
  // at last.
  if (marker.schluessel) {
    moment = {mikros(*marker.schluessel), 1.0, "schluessel"};
  } else if (ist_tor && live) {
    moment = {tor_anker_us(marker, video_dauer, clip), 0.6, "tafel_live"};
  } else if (ist_tor) {
    moment = {tor_anker_us(marker, video_dauer, clip), 0.75, "tafel"};
  } else if (live) {
    moment = {t - mikros(LIVE_TIPP_VERSATZ_S), 0.5, "live"};
  } else if (t <= clip.start + toleranz) {
    moment = {vor_ende, 0.5, "pc"};
  } else if (t >= clip.end - toleranz) {
    moment = {vor_ende, 0.5, "einstieg"};
  } else if (3 * (t - clip.start) < clip.end - clip.start) {
    // The marker lies in the first third of the clip, tested without division: in a 9 s clip 2 s
    // passes (6 < 9) and 3 s does not (9 < 9), so that marker keeps its own time.
    moment = {vor_ende, 0.5, "gezogen"};
  } else {
    moment = {t, 0.5, "alt"};
  }
  // Also binds an explicit key moment and a live time to the clip; goal anchors are already
  // inside.
  moment.t_us = in_clip(moment.t_us, clip);
  return moment;
}

std::vector<Marker> _tor_markers(const std::vector<Marker>& markers, std::optional<double> video_dauer) {
  std::vector<Marker> tore;
  for (const auto& marker : ohne_kopien(markers)) {
    if (!marker.ist_typ("tor")) continue;
    Marker tor = marker;
    // Written to the copy, so the caller's markers keep their original time.
    tor.time = tor_zeitpunkt(marker, video_dauer);
    tore.push_back(std::move(tor));
  }
  return tore;
}

// Expresses the score brought from earlier files as goals, so the counting needs no special case:
// a lead of 2:1 puts two home goals and one away goal before the real ones.
std::vector<Marker> _mit_vorstand(const std::vector<Marker>& tor_markers, const std::optional<ImSpiel>& im_spiel) {
  if (!im_spiel) return tor_markers;
  std::vector<Marker> liste;
  auto virtuell = [&](const char* seite, int anzahl) {
    for (int i = 0; i < anzahl; ++i) {
      Marker tor;
      tor.type = "tor";
      tor.team = seite;
      tor.time = VORSTAND_ZEIT;
      tor.roh = {{"type", "tor"}, {"team", seite}, {"time", VORSTAND_ZEIT}};
      liste.push_back(std::move(tor));
    }
  };
  virtuell("home", im_spiel->vorstand_home);
  virtuell("away", im_spiel->vorstand_away);
  liste.insert(liste.end(), tor_markers.begin(), tor_markers.end());
  return liste;
}

Spielstand compute_score_at(const std::vector<Marker>& tor_markers, double zeit) {
  Spielstand stand;
  for (const auto& tor : tor_markers) {
    // A goal exactly at `zeit` already counts; _score_intervals depends on this, as it asks for
    // the score at the very time of a goal.
    if (tor.zeit() > zeit) continue;
    if (tor.team == "home") ++stand.home;
    if (tor.team == "away") ++stand.away;
  }
  return stand;
}

// Splits a segment wherever the score changes, in seconds from its start. For 100–130 s with a
// first home goal at 110 the result is 0–10 at 0:0 and 10–30 at 1:0. A goal exactly at the start
// is in the first interval, one exactly at the end is left out.
std::vector<ScoreIntervall> _score_intervals(const std::vector<Marker>& tor_markers, double seg_start, double seg_end) {
  std::vector<double> grenzen{seg_start};
  std::vector<double> innen;
  for (const auto& tor : tor_markers) {
    if (tor.zeit() > seg_start && tor.zeit() < seg_end) innen.push_back(tor.zeit());
  }
  std::sort(innen.begin(), innen.end());
  grenzen.insert(grenzen.end(), innen.begin(), innen.end());
  grenzen.push_back(seg_end);
  std::vector<ScoreIntervall> intervalle;
  for (std::size_t i = 0; i + 1 < grenzen.size(); ++i) {
    // Two goals at the same time leave an empty interval between them; it is skipped and the next
    // one counts both.
    if (grenzen[i + 1] - grenzen[i] <= 0) continue;
    const Spielstand stand = compute_score_at(tor_markers, grenzen[i]);
    intervalle.push_back({grenzen[i] - seg_start, grenzen[i + 1] - seg_start, stand.home, stand.away});
  }
  return intervalle;
}

}  // namespace fieldreel::szenen
