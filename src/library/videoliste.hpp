#pragma once
// The recording list of the interface (GET /api/videos): every recording in the
// video folder with its date, size and, where a probe stored them, duration and
// frame size. The list never probes a recording.
//
// Thread-safe (no shared state). Files that vanish while the list is built and
// names that are not valid UTF-8 (which the interface could not name back) are
// left out; the latter are logged. Throws std::filesystem::filesystem_error only
// when the video folder cannot be created or listed.

#include <chrono>
#include <nlohmann/json.hpp>
#include <string>

#include "common/antwort.hpp"
#include "common/orte.hpp"

namespace fieldreel::library {

// The entries {file, name, mtime, size[, dauer, breite, hoehe]}, sorted by file
// name in code order (upper case before lower case).
nlohmann::json list_videos(const Orte& orte);

// 200 {"videos": list_videos, "videosDir": absolute path of the video folder}.
HandlerAntwort videos_liste_antwort(const Orte& orte);

}  // namespace fieldreel::library
