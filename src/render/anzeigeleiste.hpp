#pragma once
// The score bar: one dark bar at the top left with the logos, the team
// abbreviations, the score and the match clock in fixed columns. Pure; a part
// of build_segment_filter.

#include <optional>
#include <string>
#include <vector>

#include "render/segment_filter.hpp"
#include "render/text_breite.hpp"
#include "scenes/tore.hpp"

namespace fieldreel::render {

// Column positions of the bar, output pixels from the bar's left edge (the
// outer margin not yet added); absent columns are not drawn.
struct LeistenLayout {
  long long rand = 0;          // outer margin (x and y of the bar)
  long long breite = 0;        // bar width
  long long hoehe = 0;         // bar height
  long long logo = 0;          // logo edge
  long long stand_breite = 0;  // width of the score column
  std::optional<long long> logo_home, kuerzel_home, stand, kuerzel_gast, logo_gast, trenner, uhr;
  bool leer = true;            // nothing to draw at all
};

// The columns for this scale, logos and switches; the score column is
// `stand_spalte_px` wide, or px(58) when absent.
LeistenLayout leisten_layout(const szenen::Bruch& ui_scale, bool home_logo, bool away_logo, const Anzeige& show,
                             std::optional<long long> stand_spalte_px = std::nullopt);

// The width of the score column for the widest score of the render: px(58)
// while both sides have one digit, as the bar has always been; a wider score
// gets its bound (stand_breite) at the score font plus px(4) on either side
// when that is wider, so that it never runs into the team abbreviations.
long long stand_spalte_px(const szenen::Bruch& ui_scale, const szenen::Spielstand& breitester,
                          const StandZeichen& zeichen);

// The steps of the score bar from label `cur` to the label `ende`.
std::vector<std::string> anzeigeleiste_schritte(const SegmentFilterAngaben& angaben, const std::string& cur,
                                                const std::string& ende);

}  // namespace fieldreel::render
