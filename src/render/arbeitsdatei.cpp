/*
 * Writes a whole text file and checks for failure once, at the end.
 */
#include "render/arbeitsdatei.hpp"

#include <fstream>

#include "ffmpeg/render_fehler.hpp"

namespace fieldreel::render {

void arbeitsdatei_schreiben(const std::filesystem::path& pfad, std::string_view text) {
  std::ofstream datei(pfad, std::ios::binary | std::ios::trunc);
  datei << text;
  // Closing flushes the buffer, so the check below also sees late write errors.
  datei.close();
  if (!datei) throw RenderFehler(CODE_RENDER_FEHLER, "Datei nicht geschrieben (" + pfad.filename().string() + ")");
}

}  // namespace fieldreel::render
