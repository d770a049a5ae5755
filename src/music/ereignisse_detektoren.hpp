#pragma once
// The two sound detectors of the audio events and the match-wide whistle
// filter. Pure; thread-safe. The detectors throw only on exhausted memory or a
// failing FFTW plan; ereignisse_quelle counts that as sound it cannot analyse.

#include <vector>

#include "music/ereignisse.hpp"
#include "music/mix_standard.hpp"

namespace fieldreel::musik {

// Loud stretches of the crowd: 50-ms windows of the high-passed sound whose
// level stands at least `pegel_ueber_db` over the moving median of the levels
// for at least `pegel_min_dauer_s`. Events in source time (`start_s` is the
// time of sample 0), `abschnitt` none, rounded.
std::vector<Ereignis> pegelspitzen(const std::vector<double>& proben, int rate_hz, double start_s,
                                   const MixEinstellungen& einstellungen);

// Referee whistles: stretches of 0.2 to 1.5 s whose spectrum has one steady,
// peaky tone in the whistle band carrying a large share of the energy.
// Same arguments and result form as pegelspitzen; each carries `frequenz_hz`.
std::vector<Ereignis> pfiffe(const std::vector<double>& proben, int rate_hz, double start_s,
                             const MixEinstellungen& einstellungen);

// Drops whistles far from the match's usual whistle pitch once at least
// `pfiff_filter_ab` whistles agree within `pfiff_filter_hz`; every other event
// stays, in its order.
std::vector<Ereignis> pfiff_filter(const std::vector<Ereignis>& ereignisse, const MixEinstellungen& einstellungen);

}  // namespace fieldreel::musik
