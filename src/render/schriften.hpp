#pragma once
// Putting the fonts of the title and the match clock into a job's working
// folder under fixed bare names (titel.ttf, zeile.ttf, uhr.ttf), so that the
// filter graph names them without any path.
//
// The title fonts and the clock font's fall-backs are system fonts found by
// family through the platform's font look-up; the clock's first choice is the
// program's own font in schrift/ of the program folder. A font that cannot be
// found or copied is simply absent: drawtext then uses ffmpeg's default font.
// Nothing here throws. Thread-safe as long as two calls do not share a folder.

#include <array>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace fieldreel::render {

// A system font as fontconfig names it: pattern and the family the match must have.
struct SystemSchrift {
  std::string_view muster;
  std::string_view familie;
};

// Title fonts: a condensed display face for the headline, a semibold-like face for the line.
inline constexpr SystemSchrift TITEL_SCHRIFT{"DejaVu Sans:bold:condensed", "DejaVu Sans"};
inline constexpr SystemSchrift ZEILEN_SCHRIFT{"DejaVu Sans:bold", "DejaVu Sans"};
// The program's own clock font, relative to the program folder.
inline constexpr std::string_view UHR_SCHRIFT_EIGEN = "schrift/dejavu-sans-condensed-bold.ttf";
// System fall-backs for the clock font, in this order.
inline constexpr std::array<SystemSchrift, 2> UHR_SCHRIFTEN{
    {{"DejaVu Sans:bold:condensed", "DejaVu Sans"}, {"DejaVu Sans:bold", "DejaVu Sans"}}};

// The font drawtext draws with when it is given no font file: fontconfig's
// match for "Sans", whatever its family.
inline constexpr SystemSchrift FFMPEG_STANDARD_SCHRIFT{"Sans", ""};

// Where fonts come from: the program folder and the look-up of system fonts
// (by default the platform's fontconfig look-up; tests pass their own).
struct SchriftQuelle {
  std::filesystem::path programm_ordner;
  std::function<std::optional<std::filesystem::path>(const SystemSchrift&)> suchen;
  static SchriftQuelle system(std::filesystem::path programm_ordner);
};

// The bare names of the title fonts copied into the working folder.
struct TitelSchriften {
  std::optional<std::string> titel;  // "titel.ttf"
  std::optional<std::string> zeile;  // "zeile.ttf"
  friend bool operator==(const TitelSchriften&, const TitelSchriften&) = default;
};

TitelSchriften titel_schriften_bereitlegen(const std::filesystem::path& ordner, const SchriftQuelle& quelle);
// "uhr.ttf" when the program's own clock font or a fall-back could be copied.
std::optional<std::string> uhr_schrift_bereitlegen(const std::filesystem::path& ordner, const SchriftQuelle& quelle);
// The file of FFMPEG_STANDARD_SCHRIFT, to measure texts drawn without a font file.
std::optional<std::filesystem::path> standard_schrift_finden(const SchriftQuelle& quelle);

}  // namespace fieldreel::render
