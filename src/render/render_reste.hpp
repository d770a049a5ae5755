#pragma once
// The clean-up of render leftovers at program start: in the highlights folder
// every file whose name begins with RENDER_ARBEITS_PRAEFIX (working videos and their
// companions' working files) or ends with ".lizenz.json.teil" and that is older
// than the limit, and every file in its "Export" folder older than a day.
// Touches only files of these patterns in these two folders; a file that
// cannot be examined or removed is skipped. Never throws.

#include <chrono>
#include <cstddef>
#include <filesystem>

#include "render/render_konstanten.hpp"

namespace fieldreel::render {

// Removes the leftovers and gives how many files were removed. `jetzt` is the
// present moment (tests pass their own).
std::size_t raeume_rendering_reste(const std::filesystem::path& highlights_ordner,
                                   double max_alter_s = RESTE_MAX_ALTER_S,
                                   double export_max_alter_s = EXPORT_MAX_ALTER_S,
                                   std::filesystem::file_time_type jetzt = std::filesystem::file_time_type::clock::now());

}  // namespace fieldreel::render
