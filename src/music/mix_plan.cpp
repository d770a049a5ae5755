/*
 * Brings a plan from JSON or from the planner into the one form the mix uses, and works out
 * section times from frame counts. Both routes drop sections without at least one frame and
 * replace fps only by a value above 0, which the divisions in the time methods rely on. Values
 * that are absent stay empty, except the two fade lengths, which become 0.
 */
#include "music/mix_plan.hpp"

#include <cmath>

#include "common/json_zugriff.hpp"

namespace fieldreel::musik {

namespace {

std::optional<double> endliche_zahl(const nlohmann::json& objekt, std::string_view schluessel) {
  const auto& wert = mitglied(objekt, schluessel);
  if (!wert.is_number()) return std::nullopt;
  double x = wert.get<double>();
  return std::isfinite(x) ? std::optional<double>(x) : std::nullopt;
}

}  // namespace

double MixPlan::laenge_s() const {
  if (video_dauer) return *video_dauer;
  double summe = 0;
  for (const auto& a : abschnitte) summe += static_cast<double>(a.n_bilder) / fps;
  return summe;
}

std::vector<double> MixPlan::ausgabe_starts() const {
  std::vector<double> starts;
  double lauf = 0;
  for (const auto& a : abschnitte) {
    // An explicit t0 moves only its own section; the sum goes on counting frames. At 30 fps,
    // sections of 60, 90 and 30 frames with t0 = 2.5 on the second start at 0, 2.5 and 5.
    starts.push_back(a.t0.value_or(lauf));
    lauf += static_cast<double>(a.n_bilder) / fps;
  }
  return starts;
}

MixPlan mix_plan_aus_json(const nlohmann::json& plan) {
  MixPlan p;
  p.gueltig = mitglied(plan, "gueltig") == true;
  if (auto fps = endliche_zahl(plan, "fps"); fps && *fps > 0) p.fps = *fps;
  const auto& liste = mitglied(plan, "abschnitte");
  if (liste.is_array()) {
    for (const auto& eintrag : liste) {
      auto S = endliche_zahl(eintrag, "S");
      auto n = endliche_zahl(eintrag, "n_bilder");
      // The upper bound comes before the cast to a 64-bit integer, which would be undefined for
      // larger values; fractions such as 90.5 are dropped, not rounded.
      if (!S || !n || *n < 1 || *n != std::floor(*n) || *n > 1e15) continue;
      MixAbschnitt a;
      auto i = endliche_zahl(eintrag, "i");
      // The substitute index counts the sections kept so far, not the place in the list: after a
      // dropped first entry the next one gets 0. The bound keeps the conversion to int defined.
      a.i = i && std::abs(*i) < 1e9 ? static_cast<int>(*i) : static_cast<int>(p.abschnitte.size());
      a.S = *S;
      a.n_bilder = static_cast<std::int64_t>(*n);
      a.t0 = endliche_zahl(eintrag, "t0");
      p.abschnitte.push_back(a);
    }
  }
  p.video_dauer = endliche_zahl(plan, "video_dauer");
  p.m0 = endliche_zahl(plan, "m0");
  p.einsatz = endliche_zahl(plan, "einsatz");
  p.musik_ende = endliche_zahl(plan, "musik_ende");
  p.einblenden = endliche_zahl(plan, "einblenden").value_or(0);
  p.ausblenden = endliche_zahl(plan, "ausblenden").value_or(0);
  if (const auto& k = mitglied(plan, "ausklang"); k.is_string()) p.ausklang = k.get<std::string>();
  p.anker_t_ausgabe = endliche_zahl(mitglied(plan, "anker"), "t_ausgabe");
  return p;
}

MixPlan mix_plan(const MusikPlan& plan) {
  MixPlan p;
  p.gueltig = plan.gueltig();
  if (plan.fps > 0) p.fps = plan.fps;
  for (const PlanAbschnitt& geplant : plan.abschnitte) {
    if (geplant.n_bilder() < 1) continue;
    p.abschnitte.push_back({.i = geplant.i, .S = geplant.S, .n_bilder = geplant.n_bilder(), .t0 = geplant.t0});
  }
  p.video_dauer = plan.video_dauer;
  // Without a music part the stretch stays empty, the fades 0 and the ending text empty.
  if (plan.musik) {
    p.m0 = plan.musik->m0;
    p.einsatz = plan.musik->einsatz;
    p.musik_ende = plan.musik->musik_ende;
    p.einblenden = plan.musik->einblenden;
    p.ausblenden = plan.musik->ausblenden;
    p.ausklang = plan.musik->ausklang;
  }
  if (plan.anker) p.anker_t_ausgabe = plan.anker->t_ausgabe;
  return p;
}

}  // namespace fieldreel::musik
