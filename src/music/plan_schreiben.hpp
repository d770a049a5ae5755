#pragma once
// Turning the planner's chosen candidate, or its failure, into the plan
// object. Pure; thread-safe.

#include "music/plan_objekt.hpp"
#include "music/planer_kern.hpp"

namespace fieldreel::musik {

// An invalid plan: the coach's sections, no music values, no cuts, the given
// coverage (rounded down) and `ausrichtung` "aus".
MusikPlan ungueltiger_plan(const PlanKontext& k, PlanGrund grund, double abdeckung);

// The plan of a valid candidate: sections with their shifts, music values,
// anchor, cuts with their grid and counts.
MusikPlan plan_schreiben(const PlanKontext& k, const Kandidat& kandidat);

}  // namespace fieldreel::musik
