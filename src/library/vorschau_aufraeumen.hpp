#pragma once
// Removing preview images and metadata files whose recording is gone (renamed,
// changed in size or deleted). Called at server creation and after each
// successful deletion of a recording. Thread-safe (no shared state); never
// throws: a preview folder that cannot be listed ends the clean-up silently,
// and failures on single files are ignored.

#include <optional>
#include <string>
#include <string_view>

#include "common/orte.hpp"

namespace fieldreel::library {

// The cache key of a cache file name: the whole name must be at least one
// character, "__", decimal digits, then ".jpg" or ".json", or the timeline's
// ".t" + decimal digits + ".jpg" or ".lautheit.json"; a file being written
// (the same followed by ".tmp") counts too. nullopt for every other name.
std::optional<std::string> vorschau_schluessel_von(std::string_view dateiname);

// Deletes every cache file of the preview folder whose key belongs to no
// regular file with a video extension in the video folder (working files
// count, so a copy in progress keeps its entries). Returns how many were deleted.
std::size_t raeume_vorschau(const Orte& orte);

}  // namespace fieldreel::library
