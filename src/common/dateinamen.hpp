#pragma once
// The names that several subsystems must spell alike: the prefixes of working
// files that a running job is still writing, the endings of the companion files
// beside a highlight video, the export folder, and the prefixes of the addresses
// ("file", "resultFile") by which the interface names a recording or a highlight video.
// Constants only.

#include <algorithm>
#include <array>
#include <string_view>

namespace fieldreel {

// A highlight video that is still being rendered, and its working companions.
inline constexpr std::string_view RENDER_ARBEITS_PRAEFIX = "_rendering_";
// A reduced upload copy that is still being written in the video folder.
inline constexpr std::string_view DOWNSCALE_ARBEITS_PRAEFIX = "_downscaling_";

// The companions of a highlight video: video name + ending.
inline constexpr std::string_view MUSIK_BEGLEIT_ENDUNG = ".musik.json";
inline constexpr std::string_view LIZENZ_BEGLEIT_ENDUNG = ".lizenz.json";
// Both, in the order in which they follow their video when it is renamed.
inline constexpr std::array<std::string_view, 2> BEGLEIT_ENDUNGEN = {MUSIK_BEGLEIT_ENDUNG, LIZENZ_BEGLEIT_ENDUNG};
// A video name fits the folder only when its longest companion name fits too.
inline constexpr std::string_view LAENGSTE_BEGLEIT_ENDUNG =
    *std::ranges::max_element(BEGLEIT_ENDUNGEN, {}, &std::string_view::size);

// Addresses relative to the data root: prefix + plain file name.
inline constexpr std::string_view VIDEOS_PRAEFIX = "Videos/";
inline constexpr std::string_view HIGHLIGHTS_PRAEFIX = "Highlights/";
// The folder of the exports with credits inside the highlights folder.
inline constexpr std::string_view EXPORT_ORDNER = "Export";
// The first path segment of such an address (the prefix without its "/").
inline constexpr std::string_view VIDEOS_WURZEL = VIDEOS_PRAEFIX.substr(0, VIDEOS_PRAEFIX.size() - 1);
inline constexpr std::string_view HIGHLIGHTS_WURZEL = HIGHLIGHTS_PRAEFIX.substr(0, HIGHLIGHTS_PRAEFIX.size() - 1);

}  // namespace fieldreel
