#pragma once
// The search of the beat-sync planner over a filled planning context: boundary
// choice, the backward and forward passes, anchor plans, the evaluation of a
// candidate and the choice among all candidates. Pure; thread-safe; never
// throws (an exhausted heap aside). At most (40 + anker_kandidaten) ×
// hoehepunkt_kandidaten anchor plans are built, each one pass over the
// sections.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "music/planer_kontext.hpp"

namespace fieldreel::musik {

inline constexpr std::size_t ANKER_TOP_MAX = 40;

// The moment and the highlight a candidate lands on each other.
struct AnkerWahl {
  std::size_t abschnitt = 0;
  PlanMoment moment;
  Hoehepunkt hoehepunkt;
  double t_ausgabe_s = 0;
};

// One candidate plan: frames, music start and what the evaluation made of them.
struct Kandidat {
  std::vector<std::int64_t> s_bild;
  std::vector<std::int64_t> e_bild;
  double m0_s = 0;
  double grenzkosten = 0;
  std::optional<AnkerWahl> anker;

  double video_dauer_s = 0;
  double einsatz_s = 0;
  double ende_s = 0;
  std::string ausklang;
  double abdeckung = 0;
  bool gueltig = false;
  double einblenden_s = 0;
  double ausblenden_s = 0;
  double kosten = 0;
  double wert = 0;
};

// Evaluates a candidate in place (steps: lengths, natural end, coverage,
// validity, fades, cost, value).
void auswerten(const PlanKontext& k, Kandidat& kandidat);

// The coach's frames as a candidate, not yet evaluated.
Kandidat trainer_kandidat(const PlanKontext& k, double m0_s);

// The chosen plan, if any, and the highest coverage any tried candidate reached.
struct PlanWahl {
  std::optional<Kandidat> plan;
  double beste_abdeckung = 0;
};

// Tries every anchor plan, then the plan without anchor, and picks by the
// planner's order (anchor rank, value, music start, section, moment,
// highlight, marker id).
PlanWahl alle_plaene(const PlanKontext& k);

}  // namespace fieldreel::musik
