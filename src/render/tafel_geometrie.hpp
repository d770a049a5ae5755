#pragma once
// Where the interface's drawn scoreboard and the sponsor plate beside it lie in
// the output frame. Pure; all arithmetic is exact (members taken to whole
// millionths) and every pixel value is rounded to the nearest whole pixel, an
// exact half to the even neighbour.
//
// A board whose geometry cannot be read gives nullopt: a missing `breite` or
// `hoehe`, a member that is present but not a number, a `referenzBreite` or
// `massstab` that is not above 0 (it would give infinite or undefined pixels),
// an output width that is not above 0, or values so large that the pixel
// positions overflow. The caller then draws the score bar.

#include <filesystem>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace fieldreel::render {

// The clock field of a drawn board, output pixels.
struct UhrFeld {
  long long x = 0, y = 0, w = 0, h = 0;
  friend bool operator==(const UhrFeld&, const UhrFeld&) = default;
};

// The board picture's place and size in the output frame, and its clock field.
struct TafelGeometrie {
  long long x = 0, y = 0, w = 0, h = 0;
  std::optional<UhrFeld> uhr;
  friend bool operator==(const TafelGeometrie&, const TafelGeometrie&) = default;
};

// The sponsor logo chosen for the board (selected and measured by the card step).
struct SponsorTafelLogo {
  std::filesystem::path pfad;     // the logo picture
  std::optional<std::string> id;  // the sponsor's id, for the clip note
  long long breite_px = 0;        // the picture's own size
  long long hoehe_px = 0;
};

// The white plate right of the board and the logo inside it, output pixels.
struct SponsorPlatte {
  long long px = 0, py = 0, pw = 0, ph = 0;  // plate
  long long lx = 0, ly = 0, lw = 0, lh = 0;  // logo
  friend bool operator==(const SponsorPlatte&, const SponsorPlatte&) = default;
};

// Board geometry for an output `ausgabe_breite` pixels wide (members of the
// request's `tafel`: referenzBreite 1920, massstab 1, rand 0, x 0, y 0 by
// default; breite and hoehe required; uhr optional with x, y, w, h).
std::optional<TafelGeometrie> tafel_geometrie(const nlohmann::json& tafel, long long ausgabe_breite);

// The plate beside the board: as high as the visible board, 8 reference pixels
// to its right, the logo inside with a margin of 14 % of the plate height and at
// most 3.2 plate heights wide. nullopt when the geometry cannot be read, the
// visible board is empty, the logo has no size, or the plate would leave the frame.
std::optional<SponsorPlatte> sponsor_tafel_geometrie(const nlohmann::json& tafel, long long ausgabe_breite,
                                                     const SponsorTafelLogo& logo);

}  // namespace fieldreel::render
