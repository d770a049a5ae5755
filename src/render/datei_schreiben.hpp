#pragma once
// The render's whole-file write: filter scripts, subtitle files and concat lists
// that ffmpeg reads next. Every such write goes through the synced write of
// common/datei.hpp and fails the render with a RenderFehler. The companion JSON
// files keep their own wrapper (begleitdateien.hpp), whose std::system_error
// text is part of the companion's failure message.

#include <filesystem>
#include <string>
#include <string_view>

namespace fieldreel::render {

// Writes text as the whole content of pfad (created or truncated), synced to
// disk. Throws RenderFehler render_fehler with fehlertext when a step fails; a
// failed write may leave a partial file at pfad.
void datei_schreiben(const std::filesystem::path& pfad, std::string_view text, const std::string& fehlertext);

}  // namespace fieldreel::render
