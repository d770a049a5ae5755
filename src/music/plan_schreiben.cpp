/*
 * Writes the planner's result as a MusikPlan, for success and failure alike. Both ways start with
 * grundplan, which lays the sections end to end in whole frames; plan_schreiben then adds music
 * values, anchor and cuts, while ungueltiger_plan adds the reason. Times are computed in full
 * precision and rounded when stored.
 */
#include "music/plan_schreiben.hpp"

#include <cmath>

namespace fieldreel::musik {
namespace {

std::int64_t millisekunden(double sekunden) { return static_cast<std::int64_t>(std::nearbyint(sekunden * 1000)); }

MusikPlan grundplan(const PlanKontext& k, const std::vector<std::int64_t>& s_bild,
                    const std::vector<std::int64_t>& e_bild) {
  MusikPlan plan;
  plan.fps = k.fps;
  plan.konfig = k.konfig;
  std::int64_t bilder = 0;
  for (std::size_t j = 0; j < k.abschnitte.size(); ++j) {
    const auto& roh = k.abschnitte[j];
    PlanAbschnitt a;
    a.i = static_cast<int>(j);
    a.s_bild = s_bild[j];
    a.e_bild = e_bild[j];
    a.S = sechs_stellen(static_cast<double>(a.s_bild) / k.fps);
    a.E = sechs_stellen(static_cast<double>(a.e_bild) / k.fps);
    a.t0 = sechs_stellen(static_cast<double>(bilder) / k.fps);
    a.S_trainer = sechs_stellen(static_cast<double>(roh.s_bild) / k.fps);
    a.E_trainer = sechs_stellen(static_cast<double>(roh.e_bild) / k.fps);
    a.verschoben_anfang_ms = millisekunden(static_cast<double>(a.s_bild - roh.s_bild) / k.fps);
    a.verschoben_ende_ms = millisekunden(static_cast<double>(a.e_bild - roh.e_bild) / k.fps);
    // Added after t0 was taken, so t0 counts just the frames before this section. Summing frames
    // instead of rounded seconds keeps errors from piling up over many sections.
    bilder += a.n_bilder();
    plan.abschnitte.push_back(a);
  }
  plan.video_dauer = sechs_stellen(static_cast<double>(bilder) / k.fps);
  return plan;
}

// The grid of a cut at music time t: a downbeat within half a frame, else a beat.
PlanSchnitt schnitt(const PlanKontext& k, double t_ausgabe_s, double t_musik_s) {
  const double abstand = 0.5 / k.fps + EPS_BILD;
  PlanSchnitt s;
  s.t_ausgabe = sechs_stellen(t_ausgabe_s);
  // A downbeat within reach wins even if a beat is nearer. The deviation is positive when the cut
  // comes after the grid point. If neither is found, the grid stays "keins" and the deviation
  // unset.
  if (const auto d = naechster_punkt(k.downbeats_s, t_musik_s, abstand)) {
    s.raster = Raster::downbeat;
    s.abweichung_ms = millisekunden(t_musik_s - *d);
  } else if (const auto b = naechster_punkt(k.beats_s, t_musik_s, abstand)) {
    s.raster = Raster::beat;
    s.abweichung_ms = millisekunden(t_musik_s - *b);
  }
  return s;
}

}  // namespace

MusikPlan ungueltiger_plan(const PlanKontext& k, PlanGrund grund, double abdeckung) {
  std::vector<std::int64_t> s_bild, e_bild;
  for (const auto& a : k.abschnitte) {
    s_bild.push_back(a.s_bild);
    e_bild.push_back(a.e_bild);
  }
  // The coach's own borders are passed as the planned ones, so all shifts come out as 0.
  MusikPlan plan = grundplan(k, s_bild, e_bild);
  plan.grund = grund;
  plan.abdeckung = abdeckung_abgerundet(abdeckung);
  return plan;
}

MusikPlan plan_schreiben(const PlanKontext& k, const Kandidat& c) {
  MusikPlan plan = grundplan(k, c.s_bild, c.e_bild);
  plan.ausrichtung = k.ausrichtung;
  plan.abdeckung = abdeckung_abgerundet(c.abdeckung);
  plan.musik = PlanMusik{sechs_stellen(c.m0_s),         sechs_stellen(c.einsatz_s),    sechs_stellen(c.ende_s),
                         sechs_stellen(c.einblenden_s), sechs_stellen(c.ausblenden_s), c.ausklang,
                         drei_stellen(c.kosten),        drei_stellen(c.wert)};
  if (c.anker) {
    // m0 is the music time at output time 0. With m0 = 12 and the anchor at output 8, the music
    // stands at 20; a highlight at 19.98 then gives a deviation of 20 ms.
    const double t_musik = c.m0_s + c.anker->t_ausgabe_s;
    plan.anker = PlanAnker{
        c.anker->moment.marker_id, c.anker->moment.art,         sechs_stellen(c.anker->t_ausgabe_s),
        sechs_stellen(t_musik),    c.anker->hoehepunkt.staerke, millisekunden(t_musik - c.anker->hoehepunkt.t_s),
        c.anker->moment.quelle};
  }
  std::int64_t bilder = 0;
  for (std::size_t j = 0; j < c.s_bild.size(); ++j) {
    const double t0 = static_cast<double>(bilder) / k.fps;
    bilder += c.e_bild[j] - c.s_bild[j];
    // The first section's start is no cut, and cuts outside the music have no grid. A cut right at
    // the music's start counts, one at its end does not. The frames are summed before this skip,
    // or later cuts would get wrong times.
    if (j == 0 || t0 < c.einsatz_s - EPS_S || t0 >= c.ende_s - EPS_S) continue;
    PlanSchnitt s = schnitt(k, t0, c.m0_s + t0);
    if (s.raster == Raster::downbeat)
      ++plan.treffer.downbeat;
    else if (s.raster == Raster::beat)
      ++plan.treffer.beat;
    else
      ++plan.treffer.keins;
    plan.schnitte.push_back(s);
  }
  return plan;
}

}  // namespace fieldreel::musik
