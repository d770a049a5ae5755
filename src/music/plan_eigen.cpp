#include <algorithm>

#include "music/plan_schreiben.hpp"
#include "music/planer.hpp"
#include "scenes/marker.hpp"

namespace fieldreel::musik {

MusikPlan plane_eigen(const szenen::SzenenObjekt& szenen, const nlohmann::json& dauer_s, const nlohmann::json& start_s,
                      const nlohmann::json& einstellungen) {
  szenen::MusikKonfig konfig = szenen::konfig(einstellungen);
  konfig.ziel = "aus";
  PlanKontext k = kontext_bauen(szenen, konfig);
  if (k.abschnitte.empty()) return ungueltiger_plan(k, PlanGrund::keine_abschnitte, 0);
  const auto dauer = szenen::als_zahl(dauer_s);
  const auto start = szenen::als_zahl(start_s);
  if (!dauer || !start || *dauer <= 0 || *start < 0 || *start >= *dauer) {
    return ungueltiger_plan(k, PlanGrund::zu_kurz, 0);
  }
  const double d = *dauer;
  const double s = *start;

  k.musik_anfang_s = 0;
  k.musik_ende_s = d;
  Kandidat c = trainer_kandidat(k, s);
  auswerten(k, c);
  // Own music has no composed ending the planner knows of: it always fades,
  // whether at the video's end or where the song runs out.
  c.gueltig = c.ende_s > c.einsatz_s;
  c.ausklang = "blende";
  c.ausblenden_s = std::min(k.konfig.ausblenden, std::max(0.0, c.ende_s - c.einsatz_s));
  c.einblenden_s = s < TITELANFANG_S ? 0 : k.konfig.einblenden;
  if (!c.gueltig) return ungueltiger_plan(k, PlanGrund::zu_kurz, c.abdeckung);
  return plan_schreiben(k, c);
}

}  // namespace fieldreel::musik
