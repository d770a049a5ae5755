#pragma once
// Finding an installed system font by its family and style. On this system the
// look-up goes through fontconfig's fc-match; the result is a font file path.
//
// Thread-safe (no shared state); each call runs one short child. Never throws:
// a missing fc-match, a time-out or a font of another family all give nullopt,
// so a caller falls back to its next choice or to ffmpeg's built-in font.

#include <filesystem>
#include <optional>
#include <string_view>

namespace fieldreel::platform {

// The file of the font that fontconfig matches for `muster` (a fontconfig
// pattern such as "DejaVu Sans:bold:condensed"), but only when one of the matched
// font's family names equals `familie` (ASCII letter case ignored) and the file
// exists: fontconfig always answers with some font, and a stand-in of another
// family is not what the caller asked for. An empty `familie` takes whatever
// font fontconfig matches, as a program that asks fontconfig itself gets it.
std::optional<std::filesystem::path> systemschrift_finden(std::string_view muster, std::string_view familie);

}  // namespace fieldreel::platform
