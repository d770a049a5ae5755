#pragma once
// What the mix reads of a music plan: the planned sections with their output
// starts, the music stretch, the fades and the anchor. The planner's own plan
// (MusikPlan) becomes a MixPlan directly; a plan that arrives as JSON (a stored
// one, a hand-written test plan) is read leniently into the same form. Pure.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "music/plan_objekt.hpp"

namespace fieldreel::musik {

// One planned section.
struct MixAbschnitt {
  int i = 0;
  double S = 0;                    // source start, seconds
  std::int64_t n_bilder = 0;
  std::optional<double> t0;        // output start; absent: the running sum
};

// The plan as the mix sees it; absent values are those the plan leaves null.
struct MixPlan {
  bool gueltig = false;
  double fps = 30;
  std::vector<MixAbschnitt> abschnitte;
  std::optional<double> video_dauer;
  std::optional<double> m0;
  std::optional<double> einsatz;
  std::optional<double> musik_ende;
  double einblenden = 0;
  double ausblenden = 0;
  std::string ausklang;            // "natuerlich", "blende" or empty
  std::optional<double> anker_t_ausgabe;

  // The video length: `video_dauer`, else the sum of the sections' lengths.
  double laenge_s() const;
  // Each section's output start: its `t0`, else the running sum of lengths.
  std::vector<double> ausgabe_starts() const;
};

// The plan object read leniently: a value of the wrong kind counts as absent,
// `gueltig` is true only when it is exactly true, `fps` is 30 unless a number
// above 0, a section without a numeric `S` or a whole `n_bilder` of at least 1
// is left out. Never throws.
MixPlan mix_plan_aus_json(const nlohmann::json& plan);

// The planner's plan as the mix reads it: the same values mix_plan_aus_json
// reads from plan.als_json(), without the detour through JSON.
MixPlan mix_plan(const MusikPlan& plan);

}  // namespace fieldreel::musik
