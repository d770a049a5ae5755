#pragma once
// Finding camera cards among the computer's drives: a drive's root counts when
// it looks like a card, and so does each of its first-level folders (a card
// copied into a folder), in order of lower-cased names; folders whose names
// begin with "$" or "." are never looked into. At most KARTEN_MAX results.
//
// Only folders are listed, no file is opened, and symbolic links are not
// followed below a drive's root. A drive or folder that cannot be listed is
// skipped silently. Thread-safe (no shared state); never throws except
// std::bad_alloc.

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

namespace fieldreel::card {

inline constexpr std::size_t KARTEN_MAX = 20;

// A folder looks like a card when it has ".data/match", or a day folder with at
// least one "VID_….mp4" file.
bool ist_karte(const std::filesystem::path& ordner);

// The card folders on the given drive roots, as paths with "/".
std::vector<std::string> finde_karten(const std::vector<std::filesystem::path>& laufwerke);

// The card folders on this computer's drives (bereite_laufwerke) and on the
// extra roots given.
std::vector<std::string> finde_karten_hier(const std::vector<std::filesystem::path>& zusatz_wurzeln = {});

}  // namespace fieldreel::card
