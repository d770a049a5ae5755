#pragma once
// Whether a title line fits the frame at its full size, measured in the font
// that will draw it, so that the interface can warn before rendering that a
// long line comes out smaller than planned. The render's own preparation
// measures its lines with titel_zeile_messen too, so both read the same width.
//
// Measuring reads font files; nothing is shared, so calls may run at once.
// Nothing here throws.

#include <filesystem>
#include <optional>
#include <string_view>

#include "render/schriften.hpp"
#include "render/text_breite.hpp"

namespace fieldreel::render {

// The font files the title lines are drawn with: the headline's and the second
// line's system font, and ffmpeg's default font that drawtext uses without one.
struct TitelSchriftDateien {
  std::optional<std::filesystem::path> titel, zeile, standard;
};
TitelSchriftDateien titel_schrift_dateien(const SchriftQuelle& quelle);

// The width of a drawn line in its own font, else in ffmpeg's default font,
// else the estimate (drawtext then finds some font of its own).
TextBreite titel_zeile_messen(std::string_view zeile, const std::optional<std::filesystem::path>& schrift,
                              const std::optional<std::filesystem::path>& standard);

// Which of the two title lines.
enum class TitelZeile { oben, unten };

// How one drawn line comes out on a frame.
struct ZeilenPassung {
  bool passt = true;          // drawn at its full size
  std::size_t zeichen = 0;    // characters of the drawn line
  std::size_t passend = 0;    // characters of the longest start of the line that is drawn at full size
  double voll_px = 0;         // the full font size
  double schrift_px = 0;      // the size it is drawn at
};

// The line `zeile` as it is drawn (titel_oben_zeile or titel_zeile already
// applied) on a frame of breite_px × hoehe_px.
ZeilenPassung zeile_passung(std::string_view zeile, TitelZeile art, const TitelSchriftDateien& schriften,
                            double breite_px, double hoehe_px);

}  // namespace fieldreel::render
