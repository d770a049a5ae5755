#pragma once
// The fixed values of the burned-in overlays: the score bar's reference width,
// the title's longest display and widest line, the club prefixes of team abbreviations and the
// sponsor plate's colour.

#include <array>
#include <string_view>

namespace fieldreel::render {

inline constexpr int REFERENCE_WIDTH = 640;       // px; the score bar's sizes apply at this width
inline constexpr double TITEL_DAUER = 3.0;        // s, longest title display
inline constexpr double TITEL_DAUER_MIN = 0.8;    // s, shortest title display
inline constexpr double TITEL_BREITE_ANTEIL = 0.9;  // share of the frame width a title line may take
inline constexpr double TITEL_OBEN_ANTEIL = 0.135;   // the headline's full size, as a share of the frame height
inline constexpr double TITEL_UNTEN_ANTEIL = 0.042;  // the second line's full size, as a share of the frame height
inline constexpr std::array<std::string_view, 10> VEREINSPRAEFIXE{"FC", "SV", "SC", "FV", "SG",
                                                                  "TV", "SF", "BV", "FK", "SK"};
inline constexpr std::string_view SPONSOR_PLATTE_FARBE = "white@0.92";

}  // namespace fieldreel::render
