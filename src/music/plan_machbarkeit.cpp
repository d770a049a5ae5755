/*
 * Tells from a library entry alone how well its music would suit the video, without a full
 * analysis. machbarkeit builds the planner's context from the sections, fills in the music's range
 * and highlights from the entry, lets alle_plaene search and reduces the winner to a verdict. An
 * unusable entry throws, whereas music that cannot carry the video is an ordinary result,
 * "zu_kurz".
 */
#include <algorithm>
#include <cmath>

#include "common/json_zugriff.hpp"
#include "music/plan_objekt.hpp"
#include "music/planer.hpp"
#include "music/planer_kern.hpp"
#include "scenes/marker.hpp"
#include "scenes/szenen_fehler.hpp"

namespace fieldreel::musik {
namespace {

constexpr const char* CODE = "eintrag_ungueltig";

}  // namespace

nlohmann::json Machbarkeit::als_json() const {
  return {{"ergebnis", ergebnis},
          {"abdeckung", abdeckung},
          {"anker_art", oder_null(anker_art)},
          {"anker_quelle", oder_null(anker_quelle)}};
}

Machbarkeit machbarkeit(const szenen::SzenenObjekt& szenen, const nlohmann::json& eintrag,
                        const nlohmann::json& einstellungen) {
  PlanKontext k = kontext_bauen(szenen, szenen::konfig(einstellungen));
  if (!eintrag.is_object()) throw szenen::SzenenFehler(CODE, "Eintrag muss ein Objekt sein.");
  const auto dauer = szenen::als_zahl(mitglied(eintrag, "dauer_sek"));
  if (!dauer || *dauer <= 0) throw szenen::SzenenFehler(CODE, "eintrag ohne gueltige dauer_sek.");

  const auto ende = szenen::als_zahl(mitglied(eintrag, "musik_ende"));
  // A missing or non-positive musik_ende means the whole track, and a later one is capped: 200 in
  // a 180-second track gives 180. This must be set before the start, whose clamp uses it as upper
  // bound.
  k.musik_ende_s = std::min(ende && *ende > 0 ? *ende : *dauer, *dauer);
  k.musik_anfang_s = std::clamp(szenen::als_zahl(mitglied(eintrag, "musik_anfang")).value_or(0), 0.0, k.musik_ende_s);
  // Just the JSON value true counts; a number 1 or a text "true" does not.
  k.hat_schluss = mitglied(eintrag, "hat_schluss") == true;
  const auto& hoehepunkte = mitglied(eintrag, "hoehepunkte");
  if (hoehepunkte.is_array()) {
    for (const auto& h : hoehepunkte) {
      const auto t = szenen::als_zahl(mitglied(h, "t"));
      const auto staerke = szenen::als_zahl(mitglied(h, "staerke"));
      // A time outside the track drops the highlight, but a strength out of range is merely
      // clamped, so 1.4 counts as 1.
      if (t && staerke && *t >= 0 && *t <= *dauer) k.hoehepunkte.push_back({*t, std::clamp(*staerke, 0.0, 1.0)});
    }
  }
  std::stable_sort(k.hoehepunkte.begin(), k.hoehepunkte.end(),
                   [](const Hoehepunkt& a, const Hoehepunkt& b) { return a.t_s < b.t_s; });

  if (k.abschnitte.empty()) return {"zu_kurz", 0.0, std::nullopt, std::nullopt};
  const PlanWahl wahl = alle_plaene(k);
  if (!wahl.plan) return {"zu_kurz", abdeckung_abgerundet(wahl.beste_abdeckung), std::nullopt, std::nullopt};
  const Kandidat& plan = *wahl.plan;
  // Begins with the best verdict and lowers it. "endet_frueher" needs an anchor: a plan without
  // one stays "ohne_anker" even if its music also stops before the video.
  Machbarkeit m{"hoehepunkt_passt", abdeckung_abgerundet(plan.abdeckung), std::nullopt, std::nullopt};
  if (!plan.anker) {
    m.ergebnis = "ohne_anker";
  } else {
    m.anker_art = plan.anker->moment.art;
    m.anker_quelle = plan.anker->moment.quelle;
    if (plan.video_dauer_s - plan.ende_s > k.konfig.schluss_toleranz) m.ergebnis = "endet_frueher";
  }
  return m;
}

}  // namespace fieldreel::musik
