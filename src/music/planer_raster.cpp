/*
 * Finds the downbeat or beat nearest to a music time and prices the move. waehle tries the grids
 * that the settings allow in order of preference, and naechster_punkt does a plain look-up; both
 * rely on naechster_im_fenster, whose binary searches need ascending lists.
 */
#include "music/planer_raster.hpp"

#include <algorithm>
#include <cmath>

namespace fieldreel::musik {
namespace {

constexpr double EPS_S = 1e-9;

// The point of the ascending list within [unten_s, oben_s] nearest to ideal_s,
// the earlier of two equally near.
std::optional<double> naechster_im_fenster(const std::vector<double>& punkte, double ideal_s, double unten_s,
                                           double oben_s) {
  // Both edges belong to the window. A reversed window gives an empty range and so no point.
  const auto anfang = std::lower_bound(punkte.begin(), punkte.end(), unten_s);
  const auto ende = std::upper_bound(anfang, punkte.end(), oben_s);
  if (anfang == ende) return std::nullopt;
  // For points 1.0 and 1.5 and an ideal of 1.25, both lie 0.25 away and 1.0 is returned.
  const auto danach = std::lower_bound(anfang, ende, ideal_s);
  if (danach == anfang) return *anfang;
  if (danach == ende) return *(ende - 1);
  const double davor = *(danach - 1);
  return (ideal_s - davor <= *danach - ideal_s) ? davor : *danach;
}

}  // namespace

std::string_view raster_name(Raster raster) {
  switch (raster) {
    case Raster::downbeat:
      return "downbeat";
    case Raster::beat:
      return "beat";
    case Raster::keins:
      break;
  }
  return "keins";
}

Rasterwahl waehle(double ideal_s, double unten_s, double oben_s, const std::vector<double>& downbeats_s,
                  const std::vector<double>& beats_s, const szenen::MusikKonfig& konfig) {
  const Rasterwahl keins{ideal_s, konfig.kosten_kein_raster, Raster::keins};
  if (unten_s > oben_s) return keins;
  struct Gitter {
    const std::vector<double>* punkte;
    double grundkosten;
    Raster raster;
  };
  // Any other ziel leaves the list empty, so the result is keins.
  std::vector<Gitter> gitter;
  if (konfig.ziel == "takt") {
    gitter = {{&downbeats_s, 0.0, Raster::downbeat}, {&beats_s, konfig.kosten_beat_statt_downbeat, Raster::beat}};
  } else if (konfig.ziel == "beat") {
    gitter = {{&beats_s, 0.0, Raster::beat}};
  }
  for (const auto& g : gitter) {
    const auto punkt = naechster_im_fenster(*g.punkte, ideal_s, unten_s - EPS_S, oben_s + EPS_S);
    if (!punkt) continue;
    // A later grid is not consulted even if its point is nearer. A downbeat 0.2 s away costs 2 ×
    // kosten_je_100ms.
    return {*punkt, g.grundkosten + konfig.kosten_je_100ms * std::abs(*punkt - ideal_s) / 0.1, g.raster};
  }
  return keins;
}

std::optional<double> naechster_punkt(const std::vector<double>& punkte_s, double t_s, double abstand_s) {
  return naechster_im_fenster(punkte_s, t_s, t_s - abstand_s, t_s + abstand_s);
}

}  // namespace fieldreel::musik
