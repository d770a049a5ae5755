/*
 * Turns a failed synced write into a RenderFehler; the error number is dropped, so fehlertext is
 * all that remains.
 */
#include "render/datei_schreiben.hpp"

#include "common/datei.hpp"
#include "ffmpeg/render_fehler.hpp"

namespace fieldreel::render {

void datei_schreiben(const std::filesystem::path& pfad, std::string_view text, const std::string& fehlertext) {
  if (datei_synchron_schreiben(pfad, text) != 0) throw ffmpeg::RenderFehler(ffmpeg::CODE_RENDER_FEHLER, fehlertext);
}

}  // namespace fieldreel::render
