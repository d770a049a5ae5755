#pragma once
// How wide ffmpeg's drawtext draws one line of text, as a bound that is never
// too small: the overlays shrink their font by it so that nothing is cut at
// the frame's edges or runs into the next column.
//
// drawtext lays out a line with FreeType from the glyphs' hinted advances,
// rounded to whole pixels, and `text_w` is the ink box from the first glyph's
// left edge to the last one's right edge. The bound therefore takes the font's
// own advances in font units (what the line is at any size), every positive
// kerning pair (drawtext applies kerning only where the font has a kern table;
// a negative pair can only make the line narrower), the largest overhang of a
// glyph beyond its advance on either side, and one pixel per glyph plus two for
// the rounding of advances and ink boxes to the pixel grid.
//
// Reading a font reads its file; nothing is shared, so calls may run at once.
// Nothing here throws: a font that cannot be read gives nullopt.

#include <filesystem>
#include <optional>
#include <string_view>

namespace fieldreel::render {

// A line's width bound: at font size S pixels the line is at most
// em × S + zeichen + 2 pixels wide (hoechstens_px).
struct TextBreite {
  double em = 0;    // the width in ems of the font size, overhangs included
  int zeichen = 0;  // glyphs, each of which may round up by one pixel
  friend bool operator==(const TextBreite&, const TextBreite&) = default;
};

// The most pixels the line can take at `schrift_px`; 0 for an empty line.
double hoechstens_px(const TextBreite& breite, double schrift_px);

// The bound of the UTF-8 line `text` drawn in the font file `schrift`. A byte
// that is no valid UTF-8 counts as the font's missing-glyph box, as drawtext
// draws it. nullopt when the file is no font FreeType can read.
std::optional<TextBreite> text_breite(const std::filesystem::path& schrift, std::string_view text);

// The bound without a font, when none could be found: TEXT_EM_GESCHAETZT per
// character, wider than the widest letter of the usual sans faces.
TextBreite text_breite_geschaetzt(std::string_view text);
inline constexpr double TEXT_EM_GESCHAETZT = 1.2;

// What bounds any score "home:away" in a font: the widest digit's and the
// colon's own bound (each with its overhangs), in ems.
struct StandZeichen {
  double ziffer_em = 0;
  double doppelpunkt_em = 0;
  friend bool operator==(const StandZeichen&, const StandZeichen&) = default;
};
// Without a font: wider than the digits and colon of the usual sans faces.
inline constexpr StandZeichen STAND_ZEICHEN_GESCHAETZT{0.7, 0.4};

// The digits and colon of the font file; nullopt when it cannot be read.
std::optional<StandZeichen> stand_zeichen(const std::filesystem::path& schrift);
// The bound of the score text "home:away" (a minus sign counted as a digit).
TextBreite stand_breite(const StandZeichen& zeichen, int home, int away);

}  // namespace fieldreel::render
