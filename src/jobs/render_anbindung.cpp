/*
 * Connects the job queue to the render functions by filling a Renderer with two callables, one for
 * rendering and one for exporting. A render job is routed first by form, games or single file,
 * then by whether it has music; with music, a MusikDurchgang built for that job is handed to the
 * render. Nothing is rendered while render_anbindung itself runs.
 */
#include "jobs/render_anbindung.hpp"

#include "common/json_zugriff.hpp"
#include "ffmpeg/render_fehler.hpp"
#include "music/achsen_ton.hpp"
#include "music/musik_durchgang.hpp"
#include "render/export_abspann.hpp"
#include "render/mehrquellen.hpp"

namespace fieldreel::jobs {

namespace {

// The games form: without music straight through, with music through the
// music pass, which reads the match sound along the recordings' virtual axis.
render::RenderErgebnis spiele_rendern(const RenderAuftrag& auftrag, const render::RenderUmgebung& umgebung,
                                      ffmpeg::ProbeCache& proben, const render::Rueckmeldung& rueckmeldung) {
  const render::MehrquellenAuftrag mehr{auftrag.anfrage, auftrag.quellen, auftrag.sponsor_ordner};
  if (auftrag.musik == MusikArt::ohne) {
    render::AbschlussOhneMusik abschluss;
    return render::run_mehrquellen_job(mehr, umgebung, proben, rueckmeldung, abschluss);
  }
  // The scenes are built here just for their axis, because the music pass needs its sound reader
  // before the render starts.
  const render::VirtuelleAchse achse =
      render::szenen_mehrquellen(render::auftrag_normiert(auftrag.anfrage), auftrag.quellen, umgebung.ffmpeg, proben)
          .achse;
  musik::MusikUmfeld umfeld{.ffmpeg = umgebung.ffmpeg, .status = rueckmeldung.status};
  // The reader holds its own copies of the ffmpeg value and the axis, so it does not depend on the
  // locals of this function.
  umfeld.ton_leser = [ffmpeg = umgebung.ffmpeg, achse](double von_s, double bis_s, int rate) {
    return musik::achsen_ton_lesen(ffmpeg, achse, von_s, bis_s, rate);
  };
  musik::MusikDurchgang durchgang(mitglied(auftrag.anfrage, "musik"), auftrag.musik_anbieter, std::move(umfeld));
  return render::run_mehrquellen_job(mehr, umgebung, proben, rueckmeldung, durchgang);
}

}  // namespace

Renderer render_anbindung(const Orte& orte, ffmpeg::ProbeCache& proben, render::Arbeitsordner& arbeitsordner,
                          int schnitt_parallel) {
  Renderer renderer;
  // Library and own music render through the music pass, with the job's preload or stored file as provider.
  renderer.faehig.musik = true;
  // orte, proben and arbeitsordner are captured by reference, so all three must outlive the
  // returned Renderer; schnitt_parallel is copied because the parameter ends with this call.
  renderer.rendern = [&orte, &proben, &arbeitsordner, schnitt_parallel](const RenderAuftrag& auftrag, render::RenderWeg schalter,
                                      const render::Rueckmeldung& rueckmeldung) {
    render::RenderUmgebung umgebung = render::render_umgebung(orte, arbeitsordner);
    umgebung.schnitt_parallel = schnitt_parallel;
    // This branch comes before the count check because the games form may carry several
    // recordings. schalter is not passed on to it.
    if (auftrag.form == AnfrageForm::spiele) return spiele_rendern(auftrag, umgebung, proben, rueckmeldung);
    // Guards front() below, which is undefined on an empty list; two files are refused as well, so
    // no recording is silently ignored.
    if (auftrag.quellen.size() != 1)
      throw ffmpeg::RenderFehler(ffmpeg::CODE_RENDER_FEHLER, "Eine Datei erwartet, " +
                                                                 std::to_string(auftrag.quellen.size()) + " erhalten");
    const render::EinzelAuftrag einzel{auftrag.einzel, auftrag.quellen.front(), schalter};
    if (auftrag.musik == MusikArt::ohne) return render::render_highlights(einzel, umgebung, proben, rueckmeldung);
    musik::MusikDurchgang durchgang(mitglied(auftrag.anfrage, "musik"), auftrag.musik_anbieter,
                                    {.ffmpeg = umgebung.ffmpeg, .quelle = einzel.quelle, .status = rueckmeldung.status});
    // With music a failure of this path ends the job, since falling back is forbidden here.
    return render::render_mit_abschluss(einzel, umgebung, proben, rueckmeldung, durchgang, render::Rueckfall::verboten);
  };
  renderer.exportieren = [&orte, &proben, &arbeitsordner](const ExportAuftrag& auftrag, const std::filesystem::path& quelle,
                                                         const std::filesystem::path& ziel,
                                                         const render::Rueckmeldung& rueckmeldung) {
    const render::RenderUmgebung umgebung = render::render_umgebung(orte, arbeitsordner);
    // The export takes only these three parts of the environment, so schnitt_parallel is neither
    // captured nor set.
    const render::ExportUmgebung export_umgebung{umgebung.ffmpeg, umgebung.cache_ordner, umgebung.schriften};
    render::export_mit_abspann(export_umgebung, proben, quelle, ziel, auftrag.credit, auftrag.zeilen, rueckmeldung);
  };
  return renderer;
}

}  // namespace fieldreel::jobs
