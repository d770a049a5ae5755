#pragma once
// Grid points of the beat-sync planner: which downbeat or beat a boundary
// moves to. Pure; thread-safe; never throws. Look-ups are binary searches in
// the sorted lists, so a track with millions of beats costs no more per
// boundary than one with a hundred.

#include <optional>
#include <string_view>
#include <vector>

#include "scenes/musik_config.hpp"

namespace fieldreel::musik {

// The grids a point may come from, in the order of RASTER.
enum class Raster { downbeat, beat, keins };
std::string_view raster_name(Raster raster);

// The point chosen for a boundary, its cost and its grid.
struct Rasterwahl {
  double t_s = 0;
  double kosten = 0;
  Raster raster = Raster::keins;
};

// The grid point for an ideal music time in the window [unten_s, oben_s]
// (edges widened by 1e-9 s). For `ziel` "takt" the downbeats come first (base
// cost 0), then the beats (kosten_beat_statt_downbeat); for "beat" only the
// beats; for "aus" none. The first grid with a point in the window decides:
// its point nearest to the ideal, the earlier of two equally near, at base
// cost + kosten_je_100ms × distance / 0.1 s. An empty window (unten_s >
// oben_s) or no point: the ideal itself at kosten_kein_raster, grid "keins".
// downbeats_s and beats_s must be ascending.
Rasterwahl waehle(double ideal_s, double unten_s, double oben_s, const std::vector<double>& downbeats_s,
                  const std::vector<double>& beats_s, const szenen::MusikKonfig& konfig);

// The point of the ascending list nearest to t within ±abstand_s (the earlier
// of two equally near), or none.
std::optional<double> naechster_punkt(const std::vector<double>& punkte_s, double t_s, double abstand_s);

}  // namespace fieldreel::musik
