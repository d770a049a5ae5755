#pragma once
// The title over the first frames of a section: a dark band, a short golden
// rule and one or two lines of text that fade in and out. Pure.

#include <optional>
#include <string>
#include <string_view>

#include "render/schriften.hpp"
#include "render/text_breite.hpp"

namespace fieldreel::render {

// The title of a job: its two lines as the request gave them, the fonts copied
// for it and the lines' widths measured in those fonts.
struct Titel {
  std::string oben;   // headline; empty draws "HIGHLIGHTS"
  std::string unten;  // second line; drawn only when it has a visible character
  TitelSchriften schriften;
  // The widths of the drawn lines (titel_oben_zeile, titel_zeile of unten).
  // Absent: the line keeps its full size whatever its length.
  std::optional<TextBreite> breite_oben, breite_unten;
};

// The characters the headline draws: `oben` as titel_zeile draws it, or
// "HIGHLIGHTS" when it has no visible character.
std::string titel_oben_zeile(std::string_view oben);

// How long the title of a section of `abschnitt_s` seconds is shown:
// min(TITEL_DAUER, max(0.8, abschnitt_s − 0.1)).
double titel_dauer(double abschnitt_s);

// The title's chain of filters (joined by ","), without labels; numbers with two
// decimals. A line with a measured width is drawn at its full size (headline
// h × 0.135, second line h × 0.042) or, where that would be wider than
// TITEL_BREITE_ANTEIL of the frame, at the largest whole size that fits it.
std::string titel_filter(const Titel& titel, double dauer_s);

// The size in pixels that the chain's fontsize expression gives a line on a
// frame of breite_px × hoehe_px: its full size hoehe_px × anteil
// (TITEL_OBEN_ANTEIL or TITEL_UNTEN_ANTEIL), or the smaller whole size that
// keeps the measured line within TITEL_BREITE_ANTEIL of the frame.
double titel_schrift_px(double anteil, const std::optional<TextBreite>& breite, double breite_px, double hoehe_px);

}  // namespace fieldreel::render
