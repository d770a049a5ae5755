/*
 * Fixes how plan values are rounded and written as JSON, and maps source times to output times.
 * The rounding helpers are applied when a plan is filled, so als_json copies the stored numbers
 * without rounding again. ausgabezeit works on those same stored sections and therefore agrees
 * with what was written.
 */
#include "music/plan_objekt.hpp"

#include <cmath>

#include "common/json_zugriff.hpp"

namespace fieldreel::musik {
namespace {

// -0.0 as 0: a shift or time of zero reads the same whichever side it came from.
double ohne_minus_null(double x) { return x == 0 ? 0.0 : x; }

}  // namespace

// keine_abschnitte leaves the switch for the shared return at the end, so the function returns a
// name on every path.
std::string_view grund_name(PlanGrund grund) {
  switch (grund) {
    case PlanGrund::zu_kurz:
      return "zu_kurz";
    case PlanGrund::analyse_ungueltig:
      return "analyse_ungueltig";
    case PlanGrund::keine_abschnitte:
      break;
  }
  return "keine_abschnitte";
}

// With the default rounding mode nearbyint rounds to nearest, ties to even. 1/30 becomes 0.033333,
// and -0.0000001 would become -0.0, which is turned into 0.
double sechs_stellen(double sekunden) { return ohne_minus_null(std::nearbyint(sekunden * 1e6) / 1e6); }

double drei_stellen(double x) { return ohne_minus_null(std::nearbyint(x * 1000) / 1000); }

// Rounds down so that 0.9999 reads 0.999 and not full coverage. The added 1e-6 makes up for binary
// error: a product of 856.9999999 still counts as 857. Negative shares become 0.
double abdeckung_abgerundet(double anteil) { return std::floor(std::max(0.0, anteil) * 1000 + 1e-6) / 1000; }

nlohmann::json MusikPlan::als_json() const {
  nlohmann::json liste = nlohmann::json::array();
  for (const auto& a : abschnitte) {
    // Frame borders are not written, just their difference n_bilder. The two shifts become an
    // array of start and end, since a list of plain numbers is not taken for an object.
    liste.push_back({{"i", a.i},
                     {"S", a.S},
                     {"E", a.E},
                     {"n_bilder", a.n_bilder()},
                     {"t0", a.t0},
                     {"S_trainer", a.S_trainer},
                     {"E_trainer", a.E_trainer},
                     {"verschoben_ms", {a.verschoben_anfang_ms, a.verschoben_ende_ms}}});
  }
  nlohmann::json schnitt_liste = nlohmann::json::array();
  for (const auto& s : schnitte) {
    schnitt_liste.push_back(
        {{"t_ausgabe", s.t_ausgabe}, {"raster", raster_name(s.raster)}, {"abweichung_ms", oder_null(s.abweichung_ms)}});
  }
  nlohmann::json plan{{"format", "fieldreel-musik-plan"},
                      {"version", 1},
                      {"gueltig", gueltig()},
                      {"grund", grund ? nlohmann::json(grund_name(*grund)) : nlohmann::json(nullptr)},
                      {"fps", fps},
                      {"ziel", konfig.ziel},
                      {"spielraum", konfig.spielraum},
                      {"verlaengern_max", konfig.verlaengern_max},
                      {"kuerzen_max", konfig.kuerzen_max},
                      {"ausrichtung", ausrichtung},
                      {"abschnitte", std::move(liste)},
                      {"video_dauer", video_dauer},
                      {"schnitte", std::move(schnitt_liste)},
                      {"treffer", {{"downbeat", treffer.downbeat}, {"beat", treffer.beat}, {"keins", treffer.keins}}},
                      {"abdeckung", abdeckung}};
  // Picks one member of the music part by pointer, or null when there is none. An invalid plan
  // thus has the same keys as a valid one, and readers need not test whether a key exists.
  const auto zahl = [&](double PlanMusik::*glied) -> nlohmann::json {
    return musik ? nlohmann::json(musik.value().*glied) : nlohmann::json(nullptr);
  };
  plan["m0"] = zahl(&PlanMusik::m0);
  plan["einsatz"] = zahl(&PlanMusik::einsatz);
  plan["musik_ende"] = zahl(&PlanMusik::musik_ende);
  plan["einblenden"] = zahl(&PlanMusik::einblenden);
  plan["ausblenden"] = zahl(&PlanMusik::ausblenden);
  plan["ausklang"] = musik ? nlohmann::json(musik->ausklang) : nlohmann::json(nullptr);
  plan["kosten"] = zahl(&PlanMusik::kosten);
  plan["wert"] = zahl(&PlanMusik::wert);
  // Set to null first so that the key exists without an anchor too.
  plan["anker"] = nullptr;
  if (anker) {
    plan["anker"] = {{"marker_id", anker->marker_id}, {"art", anker->art},
                     {"t_ausgabe", anker->t_ausgabe}, {"t_musik", anker->t_musik},
                     {"staerke", anker->staerke},     {"abweichung_ms", anker->abweichung_ms},
                     {"quelle", anker->quelle}};
  }
  return plan;
}

std::optional<double> ausgabezeit(const MusikPlan& plan, double t_quelle_s) {
  for (const auto& a : plan.abschnitte) {
    // With S = 10, E = 14 and t0 = 3, source time 12.5 gives 5.5. The slack admits times a
    // rounding error below S; E is excluded, so a border shared by two adjoining sections belongs
    // to the later one. If sections overlap, the first in plan order wins.
    if (a.S - 1e-9 <= t_quelle_s && t_quelle_s < a.E) return sechs_stellen(a.t0 + (t_quelle_s - a.S));
  }
  return std::nullopt;
}

}  // namespace fieldreel::musik
