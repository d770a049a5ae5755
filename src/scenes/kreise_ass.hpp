#pragma once
// The subtitle text (ASS v4+, rendered by libass through ffmpeg's ass filter)
// that draws the player tracks of one section: a darkened picture with soft
// holes around every tracked player ("spotlight"), a light patch and a ring at
// the player's feet, or the ring alone ("kreis"). Pure; writing the file and
// adding the filter step is the overlay builder's work.
//
// Only a colour of exactly "#" and six hexadecimal digits reaches the text;
// anything else is drawn in KREIS_FARBE_STANDARD, so a marker cannot inject
// override tags.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "scenes/marker.hpp"

namespace fieldreel::szenen {

enum class Richtung { vorwaerts, rueckwaerts };

// The subtitle text of the tracks of `markers` within `segment` for an output
// of breite × hoehe pixels; event times relative to the segment start. Absent
// when the size is missing or nothing is to be drawn. `stil` "kreis" draws only
// the rings; any other value is the spotlight style.
std::optional<std::string> kreise_ass_text(const std::vector<Marker>& markers, const Segment& segment, int breite,
                                           int hoehe, std::string_view stil);

// Position (cx, cy, w, h) on a track at time t, linearly between the
// neighbouring support points; absent outside the track or across a gap above 0.5 s.
std::optional<std::array<double, 4>> _lage_bei(const std::vector<std::array<double, 5>>& punkte, double t);

// An ellipse as a drawing path in \p3 coordinates (pixels × 4, nearest), four
// Bézier quarters from the left point; rueckwaerts runs it the other way round.
std::string _ellipse_pfad(double rx, double ry, double cx, double cy, Richtung richtung);

// "H:MM:SS.cc" of a time (negative as 0, whole hundredths, ties to even).
std::string _ass_zeit(double sekunden);
// "&HBBGGRR&" of "#rrggbb"; any other text gives the default colour &H0AD6FF&.
std::string _ass_farbe(std::string_view farbe);

}  // namespace fieldreel::szenen
