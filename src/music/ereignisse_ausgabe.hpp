#pragma once
// The audio events mapped onto the planned output time and condensed into a
// few windows for the ducking curves: cut to their sections, braked step by
// step while they cover too much of the video, stretched to a least length,
// joined when close and thinned to a few per minute. Pure; thread-safe; never
// throws but on exhausted memory.

#include <vector>

#include "music/ereignisse.hpp"
#include "music/mix_plan.hpp"
#include "music/mix_standard.hpp"

namespace fieldreel::musik {

// The parts of the events that lie inside planned sections, in output time.
std::vector<Ereignis> abbilden(const std::vector<Ereignis>& ereignisse, const MixPlan& plan);

// The windows in output time, sorted and rounded; none when no event maps
// onto the plan or the video has no length.
std::vector<Ereignis> ereignisse_ausgabe(const std::vector<Ereignis>& ereignisse, const MixPlan& plan,
                                         const MixEinstellungen& einstellungen);

}  // namespace fieldreel::musik
