#pragma once
// Publishing a finished highlight video: the working-name file becomes the
// final name in one replacing rename, so a half-written video never appears
// under its final name, and stale companions at the final name are removed
// first so they never describe the new video. With a music companion the
// companion is written under its working name and placed right after the
// video; should that fail, the video goes back to its working name (or is
// deleted): a music video never exists without its credit file.
//
// Not thread-safe for one target; the job queue publishes one video at a time.

#include <filesystem>
#include <optional>

#include "render/begleitdateien.hpp"

namespace fieldreel::render {

// Moves `arbeit` onto `ziel`. Throws RenderFehler render_fehler "Musik-Nennung
// nicht gespeichert ({error})" when the music companion cannot be placed, and
// std::filesystem::filesystem_error when the video cannot be moved.
void veroeffentlichen(const std::filesystem::path& arbeit, const std::filesystem::path& ziel,
                      const std::optional<GeordnetesJson>& musik_begleitung = std::nullopt);

// The companion's working file of a working-name video: arbeit + ".musik.json.teil".
std::filesystem::path musik_arbeitsdatei(const std::filesystem::path& arbeit);

// What a failed job removes: its working-name video and the music companion's
// working file. Failures are ignored.
void arbeitsnamen_entfernen(const std::filesystem::path& arbeit);

}  // namespace fieldreel::render
