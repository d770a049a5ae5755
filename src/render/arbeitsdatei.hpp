#pragma once
// Writing a text file into a render job's working folder (concat lists).

#include <filesystem>
#include <string_view>

namespace fieldreel::render {

// Writes text as the whole content of pfad (created or truncated). Not synced:
// a working file lives only as long as its job, and a crash fails the job
// anyway. Throws RenderFehler render_fehler "Datei nicht geschrieben
// (<file name>)" when the file cannot be opened, written or closed.
void arbeitsdatei_schreiben(const std::filesystem::path& pfad, std::string_view text);

}  // namespace fieldreel::render
