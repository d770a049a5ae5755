#pragma once
// The fixed values of the highlight render paths: the sound rate of all
// sections, the seam fades, the ages of leftovers, the
// text of a request without scenes and the range of output heights.

#include <string_view>

namespace fieldreel::render {

inline constexpr int TON_RATE = 48000;                 // Hz, sound of every section
inline constexpr int NAHT_BLENDE_PROBEN = 240;         // samples of each seam fade (5 ms)
inline constexpr double EXPORT_MAX_ALTER_S = 86400;    // exports older than this are removed at start
inline constexpr double RESTE_MAX_ALTER_S = 43200;     // working files older than this are removed at start
inline constexpr std::string_view ARBEITSORDNER_PRAEFIX = "highlight_";  // + pid + "_" + letters
inline constexpr std::string_view ABSPANN_ORDNER_PRAEFIX = "abspann_";   // an export's card folder, named alike
inline constexpr double ARBEITSORDNER_MAX_ALTER_S = 86400;  // a dead process's folder older than this goes at start
inline constexpr std::string_view KEINE_SZENEN_TEXT =
    "Keine Tor-, Chance-, Aktion- oder eigenen Szenen in dieser Gruppe.";
inline constexpr const char* CODE_KEINE_SZENEN = "keine_szenen";
inline constexpr int AUFLOESUNG_MIN_HOEHE = 144;   // pixels, smallest output height taken from settings
inline constexpr int AUFLOESUNG_MAX_HOEHE = 4320;  // pixels, largest (8K)

}  // namespace fieldreel::render
