/*
 * Fills the callback struct of the upload-version queue with three lambdas over borrowed services,
 * looking ffmpeg up again on each call that needs it.
 */
#include "jobs/fassungen_anbindung.hpp"

#include "ffmpeg/ffmpeg_lauf.hpp"
#include "ffmpeg/render_fehler.hpp"

namespace fieldreel::jobs {

namespace fs = std::filesystem;

FassungenUmgebung fassungen_anbindung(const Orte& orte, ffmpeg::ProbeCache& proben, HighlightWarteschlange& highlights) {
  // Members not set here, such as freier_speicher and freier_platz, stay empty and get their
  // defaults in the constructor of FassungenWarteschlange.
  FassungenUmgebung umgebung;
  umgebung.machen = [&orte, &proben](const fs::path& quelle, const fs::path& ordner, const render::UploadProfil& profil,
                                     const render::ProzentMeldung& bei_fortschritt, const platform::Abbruch& abbruch) {
    fs::path programm;
    try {
      programm = ffmpeg::find_ffmpeg(orte.get_base_path());
    } catch (const std::exception& fehler) {
      // Rethrown with the version's own code, so a failed lookup reaches bearbeiten_ in the same
      // form as a failed render.
      throw ffmpeg::RenderFehler(render::CODE_FASSUNG_FEHLER, fehler.what());
    }
    return render::upload_fassung(programm, proben, quelle, ordner, profil, bei_fortschritt, abbruch,
                                  platform::Prioritaet::niedrig);
  };
  umgebung.render_laeuft = [&highlights] { return highlights.hat_laufenden_job(); };
  umgebung.dauer_s = [&orte, &proben](const fs::path& quelle) -> std::optional<double> {
    try {
      // The lookup sits inside the try too: without ffmpeg the duration is merely unknown and the
      // disk check is skipped.
      return proben.probe_quelle(ffmpeg::find_ffmpeg(orte.get_base_path()), quelle).dauer;
    } catch (const std::exception&) {
      return std::nullopt;  // the version itself then reports what is wrong with the source
    }
  };
  return umgebung;
}

}  // namespace fieldreel::jobs
