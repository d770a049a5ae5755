/*
 * Moves a finished video to its final name by rename, with the music companion written before that
 * move and renamed after it. If the companion cannot follow, the video's move is undone. Working
 * names derive from `arbeit` alone, so cleanup needs no stored state.
 */
#include "render/veroeffentlichen.hpp"

#include <exception>
#include <string>
#include <system_error>

#include "common/protokoll.hpp"
#include "common/systemfehler.hpp"
#include "common/text.hpp"
#include "ffmpeg/render_fehler.hpp"
#include "render/begleitdateien.hpp"

namespace fieldreel::render {

namespace fs = std::filesystem;

fs::path musik_arbeitsdatei(const fs::path& arbeit) { return teil_pfad(sidecar_pfad(arbeit)); }

void arbeitsnamen_entfernen(const fs::path& arbeit) {
  // The error_code overloads report instead of throwing, so a failed first removal does not stop
  // the second.
  std::error_code fehler;
  fs::remove(arbeit, fehler);
  fs::remove(musik_arbeitsdatei(arbeit), fehler);
}

void veroeffentlichen(const fs::path& arbeit, const fs::path& ziel, const std::optional<GeordnetesJson>& musik) {
  std::error_code ignoriert;
  fs::remove(lizenz_sidecar_pfad(ziel), ignoriert);
  if (!musik) {
    fs::remove(sidecar_pfad(ziel), ignoriert);
    fs::rename(arbeit, ziel);
    return;
  }
  const fs::path teil = musik_arbeitsdatei(arbeit);
  try {
    // Written before the video moves, so a failed write leaves the video under its working name.
    json_schreiben(teil, *musik);
  } catch (const std::exception& fehler) {
    fs::remove(teil, ignoriert);
    throw ffmpeg::RenderFehler(ffmpeg::CODE_RENDER_FEHLER, std::string("Musik-Nennung nicht gespeichert (") + fehler.what() + ")");
  }
  // If this throws, `teil` stays on disk until arbeitsnamen_entfernen is called.
  fs::rename(arbeit, ziel);
  std::error_code fehler;
  fs::rename(teil, sidecar_pfad(ziel), fehler);
  if (fehler) {
    // A separate code keeps the first error in `fehler` for the log and the exception.
    std::error_code zurueck;
    fs::rename(ziel, arbeit, zurueck);
    if (zurueck) fs::remove(ziel, ignoriert);
    fs::remove(teil, ignoriert);
    protokoll("Render: Musik-Nennung nicht umbenannt: " + utf8_sicher(fehler.message()));
    throw ffmpeg::RenderFehler(ffmpeg::CODE_RENDER_FEHLER, "Musik-Nennung nicht gespeichert (" + fehler_grund(fehler) + ")");
  }
}

}  // namespace fieldreel::render
