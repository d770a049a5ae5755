#pragma once
// A valid plan for the curve and final-mix tests: music over the whole video
// from music time 0.

#include "music/mix_plan.hpp"

namespace fieldreel::musik {

inline MixPlan testplan(double laenge_s) {
  MixPlan p;
  p.gueltig = true;
  p.fps = 25;
  p.video_dauer = laenge_s;
  p.einsatz = 0;
  p.musik_ende = laenge_s;
  p.m0 = 0;
  return p;
}

}  // namespace fieldreel::musik
