#pragma once
// The music pass of a single-file render: an Abschluss of the frame-accurate
// path (render/genauer_weg.hpp) that checks the request's music settings,
// takes the track's bytes from its provider, lets the beat-sync planner choose
// the sections from the scenes and the events heard in the match sound, and
// finally mixes the music under the joined sections, keeping the true peak
// under TP_GRENZE_DBTP where the encoder allows (abschluss_versuche.hpp).
//
// Run it with render_mit_abschluss(…, Rueckfall::verboten): a render with
// music never falls back to the older path. One object serves one render, its
// steps called in the order of the path from the render's thread. Failures are
// RenderFehler with the job error codes below, "musik_…" codes of the provider,
// the codes of abschluss_fehler and render_fehler.

#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

#include <nlohmann/json.hpp>

#include "ffmpeg/fortschritt.hpp"
#include "music/abschluss_versuche.hpp"
#include "music/ereignisse.hpp"
#include "music/mix_plan.hpp"
#include "music/mix_standard.hpp"
#include "music/musik_anbieter.hpp"
#include "music/musik_codes.hpp"
#include "music/plan_objekt.hpp"
#include "render/genauer_weg.hpp"
#include "scenes/musik_config.hpp"

namespace fieldreel::musik {

// Status codes of the pass, in the order they occur.
inline constexpr const char* STATUS_MUSIK_LAEDT = "musik_laedt";
inline constexpr const char* STATUS_SCHNITTE_TAKT = "schnitte_takt";

// Progress after the bytes are there, after the events and after the plan;
// the loudness measurement ends at PROZENT_LAUTHEIT and the first attempt of
// the final command fills PROZENT_LAUTHEIT + 1 → render's PROZENT_ABGESCHLOSSEN.
inline constexpr double PROZENT_MUSIK_GELADEN = 2;
inline constexpr double PROZENT_EREIGNISSE = 4;
inline constexpr double PROZENT_PLAN = 5;
inline constexpr double PROZENT_LAUTHEIT = 87;

// The settings a request's music object gives.
struct MusikEinstellungen {
  szenen::MusikKonfig sync;  // planner defaults with `sync.ziel` and `sync.spielraum`
  MixEinstellungen mix;      // `ducking` and `original`; `verlaengern_max` of sync
};

// Whether the recording has sound to duck the music under.
enum class QuellTon { vorhanden, fehlt };

// Checks and completes the music object's settings. A source without sound
// gets ducking "aus". Throws RenderFehler musik_ungueltig with the planner's
// rejection text, "sync", "ducking/original" or "analyse/trackId".
MusikEinstellungen musik_einstellungen(const nlohmann::json& musik, QuellTon ton);

// What the pass needs of its render besides the request's music object.
struct MusikUmfeld {
  std::filesystem::path ffmpeg;
  std::filesystem::path quelle;        // the recording, read for the events
  // The sound of a render over several recordings (achsen_ton.hpp): von_s to
  // bis_s on its axis at `rate`. Empty: `quelle` is read with ffmpeg.
  std::function<std::vector<double>(double von_s, double bis_s, int rate)> ton_leser;
  ffmpeg::StatusMeldung status;        // the render's status callback
  SpitzenMessung messen;               // empty: true_peak with `ffmpeg`
  Protokollierer protokollieren;       // empty: the program's log
};

class MusikDurchgang final : public render::Abschluss {
 public:
  // musik: the request's checked music object. anbieter: blocks until the
  // track's bytes are there (empty: the render fails with musik_nicht_geladen).
  MusikDurchgang(nlohmann::json musik, MusikAnbieter anbieter, MusikUmfeld umfeld);

  // Settings, status "musik_laedt", the bytes and their faststart check, status
  // "schnitte_takt", the events, the plan; its sections replace the scenes'.
  // With cards the events are heard on the planning axis: silence inside the
  // card groups and inside every card section (title cards of the games form
  // too), the recording's sound elsewhere (planachse_ton.hpp).
  std::vector<szenen::Abschnitt> abschnitte(const szenen::SzenenObjekt& szenen, const render::KartenAbbildung& achse,
                                            ffmpeg::Fortschritt& fortschritt) override;
  // Loudness, levels, windows, curves ("gain_m.f32", "gain_o.f32" in the working
  // folder), then the attempts of the final command.
  void abschliessen(const render::AbschlussAngaben& angaben) override;
  // The ".musik.json" object once the plan is made.
  std::optional<render::GeordnetesJson> begleitdatei() const override;

  // The plan as the planner wrote it; null before abschnitte().
  const nlohmann::json& plan_json() const { return plan_json_; }

 private:
  nlohmann::json musik_;
  MusikAnbieter anbieter_;
  MusikUmfeld umfeld_;
  std::optional<MusikEinstellungen> einstellungen_;
  MusikBytes bytes_;
  std::vector<Ereignis> ereignisse_;
  nlohmann::json plan_json_;        // as the companion file and the tests read it
  std::optional<MixPlan> mix_plan_;  // the same plan as the mix reads it
};

}  // namespace fieldreel::musik
