/*
 * Checks through a table of windows how waehle picks a grid point near an ideal time, comparing
 * the chosen time, its cost and the kind of grid it came from.
 */
#include "music/planer_raster.hpp"

#include <gtest/gtest.h>

namespace fieldreel::musik {
namespace {

TEST(Waehle, GridPointOfABoundary) {
  const std::vector<double> downbeats{0.0, 2.0, 4.0};
  const std::vector<double> beats{0.0, 0.5, 1.0, 1.5, 2.0, 2.5, 3.0, 3.5, 4.0};
  struct Fall {
    const char* grund;
    const char* ziel;
    double ideal, unten, oben;
    // kosten is the distance from ideal to punkt, and under ziel takt a beat adds 0.35: from 1.1
    // to the beat at 1.0 gives 0.1 + 0.35 = 0.45. Where no point is chosen, punkt is ideal itself
    // and kosten is 1.0.
    double punkt, kosten;
    Raster raster;
  };
  const Fall faelle[] = {
      {"a downbeat in the window beats a nearer beat", "takt", 1.6, 1.4, 2.1, 2.0, 0.4, Raster::downbeat},
      {"no downbeat: the nearest beat at its extra cost", "takt", 1.1, 0.8, 1.3, 1.0, 0.35 + 0.1, Raster::beat},
      {"two equally near beats: the earlier", "beat", 1.25, 0.9, 1.6, 1.0, 0.25, Raster::beat},
      {"ziel beat ignores the downbeats' priority", "beat", 1.6, 1.4, 2.1, 1.5, 0.1, Raster::beat},
      {"a point on the edge counts (1e-9 widening)", "takt", 1.9, 1.9, 2.0 - 5e-10, 2.0, 0.1, Raster::downbeat},
      {"nothing in the window", "takt", 1.1, 1.05, 1.45, 1.1, 1.0, Raster::keins},
      {"an empty window", "takt", 1.1, 1.3, 1.2, 1.1, 1.0, Raster::keins},
      {"ziel aus has no grid", "aus", 2.0, 1.0, 3.0, 2.0, 1.0, Raster::keins},
      {"the window reaches beyond the last point", "takt", 4.3, 3.9, 9.0, 4.0, 0.3, Raster::downbeat},
  };
  for (const auto& fall : faelle) {
    szenen::MusikKonfig konfig;
    konfig.ziel = fall.ziel;
    const Rasterwahl wahl = waehle(fall.ideal, fall.unten, fall.oben, downbeats, beats, konfig);
    EXPECT_DOUBLE_EQ(wahl.t_s, fall.punkt) << fall.grund;
    EXPECT_NEAR(wahl.kosten, fall.kosten, 1e-12) << fall.grund;
    EXPECT_EQ(wahl.raster, fall.raster) << fall.grund;
  }
}

}  // namespace
}  // namespace fieldreel::musik
