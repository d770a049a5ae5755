#pragma once
// The frame-accurate path of a single-file render and the seam through which
// the music pass takes it over: `Abschluss` chooses the sections to cut (the
// scene sections, or the music plan's) and performs the final step that turns
// the joined sections into the working-name file (one AAC encode of the match
// sound, or the music mix), and names the companion to publish with the video.
//
// genauer_weg works in a working folder the caller created, and leaves it in
// place when it fails (the caller decides). On failure it removes its
// working-name video and companion working file. Blocking; no lock is held.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

#include <nlohmann/json.hpp>

#include "ffmpeg/fortschritt.hpp"
#include "render/begleitdateien.hpp"
#include "render/einzel_render.hpp"
#include "render/fortschritt_stufen.hpp"
#include "render/karten_plan.hpp"
#include "scenes/szenen_objekt.hpp"

namespace fieldreel::render {

// What the final step receives once every section is rendered and listed.
struct AbschlussAngaben {
  std::filesystem::path ffmpeg;
  std::filesystem::path liste;          // liste.txt in the working folder
  std::filesystem::path arbeitsordner;
  std::filesystem::path ziel;           // the working-name video to write
  std::int64_t gesamt_bilder = 0;       // frames of all sections
  szenen::Bruch fps{25};
  bool hat_ton = false;                 // the source has sound
  ffmpeg::Fortschritt* fortschritt = nullptr;   // report PROZENT_GESCHNITTEN → PROZENT_ABGESCHLOSSEN through it
  platform::Abbruch abbruch;
};

// The exchangeable steps of the frame-accurate path. Implementations throw
// RenderFehler on failure.
class Abschluss {
 public:
  virtual ~Abschluss() = default;
  // The sections to cut, in time order, never sharing a frame (at least one).
  // `szenen` lie on the planning axis: card sections are fixed (`fest`), and
  // `achse` maps the planning axis back to the recording (empty without cards).
  virtual std::vector<szenen::Abschnitt> abschnitte(const szenen::SzenenObjekt& szenen, const KartenAbbildung& achse,
                                                    ffmpeg::Fortschritt& fortschritt) = 0;
  // Writes angaben.ziel from the concat list.
  virtual void abschliessen(const AbschlussAngaben& angaben) = 0;
  // The music companion object to publish beside the video (its members in
  // the order they are written), or nullopt.
  virtual std::optional<GeordnetesJson> begleitdatei() const = 0;
};

// Without music: the scene sections are cut as they are, and the joined sound
// is encoded to AAC once (picture copied, index in front).
class AbschlussOhneMusik final : public Abschluss {
 public:
  std::vector<szenen::Abschnitt> abschnitte(const szenen::SzenenObjekt& szenen, const KartenAbbildung& achse,
                                            ffmpeg::Fortschritt& fortschritt) override;
  void abschliessen(const AbschlussAngaben& angaben) override;
  std::optional<GeordnetesJson> begleitdatei() const override { return std::nullopt; }
};

// szenen_fuer: the scenes of a request on its probed recording, the request's
// markers (spiel_angaben) as sections on the probed frame rate. The render and
// every preview of it (the music feasibility) build them here, so that both
// see the same sections. Throws RenderFehler render_fehler when the probe knows
// no frame rate. Pure apart from that.
szenen::SzenenObjekt szenen_fuer(const EinzelAnfrage& anfrage, const ffmpeg::ProbeErgebnis& probe,
                                 const std::filesystem::path& quelle);

// The scenes of szenen_fuer laid out on the planning axis with the sponsor's
// intro and outro cards as sections of their own (karten_plan.hpp). The cards
// need the output size: without a known source size the log says so and the
// plan has no cards. Without cards the plan holds the scenes unchanged.
KartenPlan karten_szenen(const szenen::SzenenObjekt& szenen, const ffmpeg::ProbeErgebnis& probe,
                         const std::optional<SponsorAuswahl>& sponsor);

// Runs the path in `arbeitsordner` and publishes the video; removes the working
// folder after success. Its steps, each ending at its named percentage
// (fortschritt_stufen.hpp): the scene sections, the Abschluss's choice of
// sections, cutting the sections on the raster (several at once in the pool of
// schnitt_pool.hpp, sized by umgebung.schnitt_parallel; the concat list and the
// log keep the sections' order), the final step, the seam check (never fails
// the job) and publishing with the companions.
RenderErgebnis genauer_weg(const EinzelAuftrag& auftrag, const RenderUmgebung& umgebung, ffmpeg::ProbeCache& proben,
                           const Rueckmeldung& rueckmeldung, ffmpeg::Fortschritt& fortschritt, Abschluss& abschluss,
                           const std::filesystem::path& arbeitsordner);

// Checks the seams of the working-name video `arbeit` of `gesamt_bilder`
// frames; a deviation is logged and reported ("naht_abweichung"), a check that
// could not run only logged. Never fails the job.
NahtBefund naht_pruefen(const std::filesystem::path& ffmpeg, const std::filesystem::path& arbeit,
                        std::int64_t gesamt_bilder, const Rueckmeldung& rueckmeldung, ffmpeg::Fortschritt& fortschritt);

// Whether a failed frame-accurate path may fall back to the older path. A
// render with music or sponsor cards never falls back.
enum class Rueckfall { erlaubt, verboten };

// The path choice around genauer_weg: with auftrag.weg alt only the older path
// runs; otherwise the frame-accurate path with this Abschluss, and when it fails
// (not with keine_szenen or abgebrochen) and falling back is allowed, the reason
// is logged, "render_rueckfall" reported and the older path makes the video.
// Without fall-back an error that is not a RenderFehler is wrapped as
// render_fehler "{kind}: {message}". Does not check the request for music or
// cards; that is the caller's business. A cancelled render (abgebrochen)
// removes its working folders; any other failure keeps them for diagnosis.
RenderErgebnis render_mit_abschluss(const EinzelAuftrag& auftrag, const RenderUmgebung& umgebung, ffmpeg::ProbeCache& proben,
                                    const Rueckmeldung& rueckmeldung, Abschluss& abschluss, Rueckfall rueckfall);

}  // namespace fieldreel::render
