/*
 * Plans library music against the scenes. plane builds the context, fills it with the checked
 * analysis, chooses the grid to align to, adds the match sound's events and passes it to
 * alle_plaene. The context carries all the state, so it must be complete before that search. Each
 * failure returns an invalid plan with its reason instead of throwing one here.
 */
#include "music/planer.hpp"

#include <algorithm>
#include <cmath>

#include "common/json_zugriff.hpp"
#include "music/analyse.hpp"
#include "music/plan_schreiben.hpp"
#include "scenes/marker.hpp"
#include "scenes/musik_config.hpp"

namespace fieldreel::musik {
namespace {

// The events of the given kinds with numeric `von` (and `bis` when asked), by `von`.
std::vector<Pfiff> ereignisse_von(const nlohmann::json& ereignisse, bool mit_pegel) {
  std::vector<Pfiff> liste;
  if (!ereignisse.is_array()) return liste;
  for (const auto& e : ereignisse) {
    const auto& art = mitglied(e, "art");
    if (art != "pfiff" && !(mit_pegel && art == "pegel")) continue;
    const auto von = szenen::als_zahl(mitglied(e, "von"));
    if (!von) continue;
    // An event without a numeric end gets length 0. plane then leaves it out of the whistles, but
    // it can still place a moment.
    liste.push_back({*von, szenen::als_zahl(mitglied(e, "bis")).value_or(*von)});
  }
  std::stable_sort(liste.begin(), liste.end(), [](const Pfiff& a, const Pfiff& b) { return a.von_s < b.von_s; });
  return liste;
}

// Moments from any other source keep their time in momente_per_ton.
bool ist_geschaetzt(const std::string& quelle) {
  return quelle == "pc" || quelle == "einstieg" || quelle == "gezogen" || quelle == "alt";
}

// Estimated moments move to the first whistle or peak in their section's last third.
void momente_per_ton(PlanKontext& k, const std::vector<Pfiff>& ereignisse) {
  for (auto& a : k.abschnitte) {
    const double S = static_cast<double>(a.s_bild) / k.fps;
    const double E = static_cast<double>(a.e_bild) / k.fps;
    const auto treffer = std::find_if(ereignisse.begin(), ereignisse.end(),
                                      [&](const Pfiff& p) { return S + 2 * (E - S) / 3 <= p.von_s && p.von_s < E; });
    if (treffer == ereignisse.end()) continue;
    // In a section of 10..16 s the last third starts at 14: a whistle at 14.5 puts the moment
    // there, one at 15.8 is held at 15.5. Shorter sections take their middle. std::clamp needs S +
    // 0.5 ≤ E − 0.5, so KUERZEN_AB_S must not fall below 1.
    const bool lang = E - S >= KUERZEN_AB_S - EPS_S;
    const double t = lang ? std::clamp(treffer->von_s, S + 0.5, E - 0.5) : (S + E) / 2;
    for (auto& m : a.momente) {
      if (ist_geschaetzt(m.quelle)) m.t_s = t;
    }
  }
}

}  // namespace

MusikPlan plane(const szenen::SzenenObjekt& szenen, const nlohmann::json& analyse, const nlohmann::json& einstellungen,
                const nlohmann::json& ereignisse) {
  // Built before the checks because an invalid plan also lists the coach's sections.
  PlanKontext k = kontext_bauen(szenen, szenen::konfig(einstellungen));
  if (!analyse_pruefen(analyse).empty()) return ungueltiger_plan(k, PlanGrund::analyse_ungueltig, 0);
  if (k.abschnitte.empty()) return ungueltiger_plan(k, PlanGrund::keine_abschnitte, 0);

  AnalyseDaten daten = analyse_lesen(analyse);
  k.beats_s = std::move(daten.beats_s);
  k.downbeats_s = std::move(daten.downbeats_s);
  k.hoehepunkte = std::move(daten.hoehepunkte);
  k.musik_anfang_s = daten.musik_anfang_s;
  k.musik_ende_s = daten.musik_ende_s;
  k.hat_schluss = daten.hat_schluss;
  if (k.konfig.ziel != "aus" && daten.beat_sync_geeignet) {
    k.ausrichten = true;
    k.ausrichtung = k.konfig.ziel;
  } else if (k.konfig.ziel != "aus" && daten.schlag_geeignet) {
    k.ausrichten = true;
    k.ausrichtung = "beat";
    k.raster_konfig.ziel = "beat";
  }
  for (const auto& p : ereignisse_von(ereignisse, false)) {
    if (p.bis_s > p.von_s) k.pfiffe.push_back(p);
  }
  if (k.konfig.moment_per_ton) momente_per_ton(k, ereignisse_von(ereignisse, true));

  const PlanWahl wahl = alle_plaene(k);
  if (!wahl.plan) return ungueltiger_plan(k, PlanGrund::zu_kurz, wahl.beste_abdeckung);
  return plan_schreiben(k, *wahl.plan);
}

}  // namespace fieldreel::musik
