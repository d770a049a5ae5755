/*
 * Runs the music pass of a render in two stages that share the members of MusikDurchgang.
 * abschnitte() checks the settings, waits for the track, collects the events from the match sound
 * and plans the cuts, leaving settings, bytes, events and plan behind. abschliessen() needs all of
 * these and so has to come second: it measures the joined original sound, derives levels and gain
 * curves and starts the attempts of the final command. begleitdatei() describes the plan once
 * there is one. The free functions turn the request's JSON into settings and the plan into
 * sections.
 */
#include "music/musik_durchgang.hpp"

#include <algorithm>
#include <chrono>
#include <utility>

#include "common/json_zugriff.hpp"
#include "common/protokoll.hpp"
#include "ffmpeg/ffmpeg_lauf.hpp"
#include "ffmpeg/render_fehler.hpp"
#include "music/abschluss.hpp"
#include "music/planachse_ton.hpp"
#include "music/ereignisse_ausgabe.hpp"
#include "music/kurven.hpp"
#include "music/mix_pegel.hpp"
#include "music/planer.hpp"
#include "music/true_peak.hpp"
#include "render/begleitdateien.hpp"
#include "render/fortschritt_stufen.hpp"
#include "render/karten_plan.hpp"
#include "scenes/szenen_fehler.hpp"

namespace fieldreel::musik {

namespace fs = std::filesystem;
using nlohmann::json;
using ffmpeg::RenderFehler;

namespace {

constexpr std::chrono::seconds LAUTHEIT_GRENZE{1800};

// A level of the request, or null (the default) when absent or empty.
json stufe_oder_standard(const json& musik, const char* schluessel) {
  // A value of another kind, such as a number, is passed on as it is, so that mix_einstellungen
  // rejects it instead of a default quietly taking its place.
  const json& wert = mitglied(musik, schluessel);
  if (wert.is_null() || (wert.is_string() && wert.get<std::string>().empty())) return nullptr;
  return wert;
}

// The provider's bytes; a failure keeps its "musik_…" code, any other becomes
// musik_nicht_geladen with its kind and message.
MusikBytes bytes_holen(const MusikAnbieter& anbieter) {
  if (!anbieter) throw RenderFehler(CODE_MUSIK_NICHT_GELADEN, "keine Musikquelle");
  MusikBytes bytes;
  try {
    bytes = anbieter();
  } catch (const RenderFehler& fehler) {
    // The bare throw passes on the same exception, so code and text reach the job unchanged.
    if (fehler.code.starts_with("musik_")) throw;
    throw RenderFehler(CODE_MUSIK_NICHT_GELADEN, fehler.code + ": " + fehler.text);
  } catch (const std::exception& fehler) {
    throw RenderFehler(CODE_MUSIK_NICHT_GELADEN, std::string("Fehler: ") + fehler.what());
  }
  // The null check has to stay ahead of faststart_ok, which gets the dereferenced bytes.
  if (!bytes || bytes->empty()) throw RenderFehler(CODE_MUSIK_NICHT_GELADEN, "keine Musikdaten");
  if (!faststart_ok(*bytes)) throw RenderFehler(CODE_MUSIK_UNVOLLSTAENDIG, "moov nicht vor mdat");
  return bytes;
}

// The plan's sections as the render cuts them, with the moments of the scene
// section each one widens or narrows.
std::vector<szenen::Abschnitt> schnitt_abschnitte(const MusikPlan& plan, const szenen::SzenenObjekt& szenen) {
  std::vector<szenen::Abschnitt> abschnitte;
  for (const PlanAbschnitt& geplant : plan.abschnitte) {
    szenen::Abschnitt abschnitt;
    for (const szenen::Abschnitt& szene : szenen.abschnitte) {
      // Sections are matched by their i, not by position. The copy carries over what the plan does
      // not set below; a planned section without a partner keeps the default values.
      if (szene.i == geplant.i) abschnitt = szene;
    }
    abschnitt.i = geplant.i;
    abschnitt.s_bild = geplant.s_bild;
    abschnitt.e_bild = geplant.e_bild;
    // The times are derived from the frames as fractions, so that both name the same cut: frame 75
    // at 25 frames per second gives exactly 3 s.
    abschnitt.S = szenen::Bruch(geplant.s_bild) / szenen.fps;
    abschnitt.E = szenen::Bruch(geplant.e_bild) / szenen.fps;
    abschnitte.push_back(std::move(abschnitt));
  }
  return abschnitte;
}

json ereignisse_json(const std::vector<Ereignis>& ereignisse) {
  json liste = json::array();
  for (const Ereignis& ereignis : ereignisse) liste.push_back(ereignis.als_json());
  return liste;
}

}  // namespace

MusikEinstellungen musik_einstellungen(const json& musik, QuellTon ton) {
  MusikEinstellungen e;
  const json& sync = mitglied(musik, "sync");
  json sync_werte = json::object();
  if (sync.is_object()) {
    // Just these two keys reach the planner's configuration; anything else in sync is dropped. A
    // missing or null sync leaves the object empty and so gives the planner's defaults.
    for (const char* schluessel : {"ziel", "spielraum"}) {
      if (sync.contains(schluessel)) sync_werte[schluessel] = sync.at(schluessel);
    }
  } else if (!sync.is_null()) {
    throw RenderFehler(CODE_MUSIK_UNGUELTIG, "sync");
  }
  try {
    e.sync = szenen::konfig(sync_werte);
  } catch (const szenen::SzenenFehler& fehler) {
    throw RenderFehler(CODE_MUSIK_UNGUELTIG, fehler.what());
  }
  json stufen = json::object();
  for (const char* schluessel : {"ducking", "original"}) {
    json wert = stufe_oder_standard(musik, schluessel);
    // A level left out here keeps its default, "aus" for ducking and "leise" for original.
    if (!wert.is_null()) stufen[schluessel] = std::move(wert);
  }
  try {
    e.mix = mix_einstellungen(stufen);
  } catch (const szenen::SzenenFehler&) {
    throw RenderFehler(CODE_MUSIK_UNGUELTIG, "ducking/original");
  }
  // abschliessen() later reads trackId as a string without another check, so a missing or empty
  // one has to fail here, before the track is fetched.
  if (!mitglied(musik, "analyse").is_object() || !ist_nicht_leerer_text(mitglied(musik, "trackId"))) {
    throw RenderFehler(CODE_MUSIK_UNGUELTIG, "analyse/trackId");
  }
  e.mix.verlaengern_max = e.sync.verlaengern_max;
  // This comes after mix_einstellungen, so an unknown ducking level is rejected even for a source
  // without sound.
  if (ton == QuellTon::fehlt) e.mix.ducking = "aus";
  return e;
}

MusikDurchgang::MusikDurchgang(json musik, MusikAnbieter anbieter, MusikUmfeld umfeld)
    : musik_(std::move(musik)), anbieter_(std::move(anbieter)), umfeld_(std::move(umfeld)) {
  // The lambda holds its own copy of the ffmpeg path and does not refer back to this object.
  if (!umfeld_.messen) {
    umfeld_.messen = [ffmpeg = umfeld_.ffmpeg](const fs::path& datei) { return true_peak(ffmpeg, datei); };
  }
  if (!umfeld_.protokollieren) umfeld_.protokollieren = [](std::string_view zeile) { protokoll(zeile); };
}

std::vector<szenen::Abschnitt> MusikDurchgang::abschnitte(const szenen::SzenenObjekt& szenen,
                                                          const render::KartenAbbildung& achse,
                                                          ffmpeg::Fortschritt& fortschritt) {
  // Settings come first, so a bad request fails before the wait for the track's bytes.
  einstellungen_ = musik_einstellungen(musik_, szenen.hat_ton ? QuellTon::vorhanden : QuellTon::fehlt);
  ffmpeg::status_melden(umfeld_.status, STATUS_MUSIK_LAEDT);
  bytes_ = bytes_holen(anbieter_);
  fortschritt.melden(PROZENT_MUSIK_GELADEN);

  ffmpeg::status_melden(umfeld_.status, STATUS_SCHNITTE_TAKT);
  TonLeser leser;
  const int rate = einstellungen_->mix.pcm_rate;
  // The match sound as the source gives it: along the virtual axis of several
  // files when the render has one, else from the one recording.
  if (umfeld_.ton_leser) {
    leser = [lesen = umfeld_.ton_leser, rate](double von_s, double bis_s) { return lesen(von_s, bis_s, rate); };
  }
  const bool mit_karten = std::any_of(szenen.abschnitte.begin(), szenen.abschnitte.end(), render::ist_karte);
  // The two wrappers below need a reader to wrap, so one over the single recording is made when
  // none was given. Without cards, groups and ton_leser the reader stays empty, and
  // ereignisse_quelle gets ffmpeg and the recording to read from.
  if ((mit_karten || !achse.gruppen.empty()) && !leser) {
    leser = [ffmpeg = umfeld_.ffmpeg, quelle = umfeld_.quelle, rate](double von_s, double bis_s) {
      return ton_lesen(ffmpeg, quelle, von_s, bis_s, rate);
    };
  }
  if (!achse.gruppen.empty()) leser = planachsen_leser(achse, szenen.fps, rate, std::move(leser));
  // The card silence is wrapped last and is therefore asked first; the planning axis reader sits
  // beneath it, and the recording's sound at the bottom.
  if (mit_karten) leser = karten_stille(szenen, rate, std::move(leser));
  ereignisse_ = ereignisse_quelle(szenen, umfeld_.ffmpeg, umfeld_.quelle, einstellungen_->mix, leser);
  fortschritt.melden(PROZENT_EREIGNISSE);

  const json& eigen = mitglied(musik_, "eigen");
  const json sync_json = einstellungen_->sync.als_json();
  // An own track is planned from its duration and start, with 0 when start_s is absent, and
  // without the events. These are still collected above because abschliessen() builds the ducking
  // windows from them.
  const MusikPlan plan =
      eigen.is_object()
          ? plane_eigen(szenen, mitglied(eigen, "dauer"), eigen.contains("start_s") ? eigen.at("start_s") : json(0),
                        sync_json)
          : plane(szenen, mitglied(musik_, "analyse"), sync_json, ereignisse_json(ereignisse_));
  if (!plan.gueltig()) {
    const std::string grund(grund_name(*plan.grund));
    throw RenderFehler(*plan.grund == PlanGrund::zu_kurz ? CODE_MUSIK_ZU_KURZ : CODE_MUSIK_PLAN_UNGUELTIG,
                       "Plan ungueltig: " + grund);
  }
  // Stored after the validity check, so a rejected plan leaves plan_json_ null and begleitdatei()
  // empty.
  plan_json_ = plan.als_json();
  mix_plan_ = mix_plan(plan);
  fortschritt.melden(PROZENT_PLAN);
  return schnitt_abschnitte(plan, szenen);
}

void MusikDurchgang::abschliessen(const render::AbschlussAngaben& a) {
  if (!einstellungen_ || !bytes_ || !mix_plan_) throw RenderFehler(ffmpeg::CODE_RENDER_FEHLER, "Musikdurchgang ohne Plan");
  const MixEinstellungen& mix = einstellungen_->mix;
  std::optional<double> lautheit;
  const ffmpeg::FfmpegAusgabe messung =
      ffmpeg::ffmpeg_ausgabe(original_lautheit_befehl(a.ffmpeg, a.liste), LAUTHEIT_GRENZE, a.arbeitsordner);
  // A failed measurement does not end the render here: lautheit stays empty and pegel_aus_analyse
  // has to work without it. ffmpeg's report is read from its error output.
  if (messung.code == 0) lautheit = lautheit_lesen(messung.fehler);
  if (a.fortschritt) a.fortschritt->melden(PROZENT_LAUTHEIT);

  const json& analyse = mitglied(musik_, "analyse");
  const Pegel pegel = pegel_aus_analyse(analyse, lautheit, mix);
  const MixPlan& plan = *mix_plan_;
  const std::vector<Ereignis> fenster = ereignisse_ausgabe(ereignisse_, plan, mix);
  const Kurven k = kurven(plan, fenster, mix);
  const fs::path musik_kurve = a.arbeitsordner / "gain_m.f32";
  const fs::path original_kurve = a.arbeitsordner / "gain_o.f32";
  // The final command names both curve files, so they must be written before the first attempt
  // starts.
  kurven_schreiben(musik_kurve, original_kurve, k.musik, k.original);

  const json& credit = mitglied(musik_, "credit");
  const std::string track_id = mitglied(musik_, "trackId").get<std::string>();
  // Progress of the attempts begins at 88, one above the end of the loudness measurement; without
  // a progress object an empty callback is handed over.
  abschluss_versuche({
      .befehl = abschluss_befehl(a.ffmpeg, a.liste, musik_kurve, original_kurve, a.ziel, plan, pegel,
                                 credit.is_null() ? json::object() : credit, track_id, mix),
      .ziel = a.ziel,
      .musik = *bytes_,
      .dauer_s = plan.laenge_s(),
      .bei_fortschritt = a.fortschritt ? a.fortschritt->bereich(PROZENT_LAUTHEIT + 1, render::PROZENT_ABGESCHLOSSEN)
                                       : ffmpeg::FortschrittsMeldung{},
      .arbeitsordner = a.arbeitsordner,
      .abbruch = a.abbruch,
      .messen = umfeld_.messen,
      .protokollieren = umfeld_.protokollieren,
  });
}

std::optional<render::GeordnetesJson> MusikDurchgang::begleitdatei() const {
  if (!einstellungen_ || plan_json_.is_null()) return std::nullopt;
  const MixEinstellungen& mix = einstellungen_->mix;
  // These are the levels in effect, not those requested: a source without sound shows ducking
  // "aus" whatever the request said.
  const json mix_cfg{{"ducking", mix.ducking}, {"original", mix.original}};
  return render::sidecar_daten(musik_, plan_json_, mix_cfg, einstellungen_->sync);
}

}  // namespace fieldreel::musik
