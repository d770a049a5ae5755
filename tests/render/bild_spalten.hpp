#pragma once
// Looking at an RGB24 frame column by column: where an overlay drew bright
// pixels and where it left dark gaps. A pixel's brightness is its largest channel.

#include <limits>
#include <string>
#include <utility>

namespace fieldreel::testhilfe {

// An RGB24 frame of `breite` columns; rows and columns outside it count as dark.
struct SpaltenBild {
  std::string pixel;
  int breite = 0;

  int hoehe() const;
  // Whether column x has a pixel brighter than `schwelle` in rows [y0, y1).
  bool hat_tinte(int x, int y0, int y1, int schwelle) const;
  // The first and last such column in [x0, x1); {-1, -1} when there is none.
  std::pair<int, int> tinte(int y0, int y1, int schwelle, int x0 = 0,
                            int x1 = std::numeric_limits<int>::max()) const;
  // The longest run of columns in [x0, x1) without such a pixel.
  int dunkelste_strecke(int y0, int y1, int schwelle, int x0, int x1) const;
};

}  // namespace fieldreel::testhilfe
