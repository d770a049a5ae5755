#include "scenes/musik_config.hpp"

#include <algorithm>
#include <cmath>
#include <optional>

#include "scenes/szenen_fehler.hpp"

namespace fieldreel::szenen {
namespace {

constexpr const char* CODE = "musik_ungueltig";

std::string wert_text(const nlohmann::json& wert) { return wert.is_string() ? wert.get<std::string>() : wert.dump(); }

[[noreturn]] void ungueltig(const std::string& schluessel, const nlohmann::json& wert) {
  throw SzenenFehler(CODE, "Ungueltiger Wert fuer " + schluessel + ": " + wert_text(wert));
}

const Spielraum* spielraum_von(std::string_view name) {
  for (const auto& spielraum : SPIELRAEUME) {
    if (spielraum.name == name) return &spielraum;
  }
  return nullptr;
}

double zahl(const std::string& schluessel, const nlohmann::json& wert, bool negativ_erlaubt) {
  if (!wert.is_number()) ungueltig(schluessel, wert);
  const double zahl = wert.get<double>();
  if (!std::isfinite(zahl) || (zahl < 0 && !negativ_erlaubt)) ungueltig(schluessel, wert);
  return zahl;
}

std::int64_t ganzzahl(const std::string& schluessel, const nlohmann::json& wert) {
  const double wert_d = zahl(schluessel, wert, false);
  if (wert_d != std::floor(wert_d) || wert_d < 1 || wert_d > 1e15) ungueltig(schluessel, wert);
  return static_cast<std::int64_t>(wert_d);
}

}  // namespace

nlohmann::json MusikKonfig::als_json() const {
  return {{"ziel", ziel},
          {"spielraum", spielraum},
          {"verlaengern_max", verlaengern_max},
          {"kuerzen_max", kuerzen_max},
          {"schutz_vor", schutz_vor},
          {"schutz_nach", schutz_nach},
          {"anker_toleranz", anker_toleranz},
          {"anker_kandidaten", anker_kandidaten},
          {"hoehepunkt_kandidaten", hoehepunkt_kandidaten},
          {"abdeckung_min", abdeckung_min},
          {"einblenden", einblenden},
          {"ausblenden", ausblenden},
          {"schluss_toleranz", schluss_toleranz},
          {"kosten_kein_raster", kosten_kein_raster},
          {"kosten_beat_statt_downbeat", kosten_beat_statt_downbeat},
          {"kosten_je_100ms", kosten_je_100ms},
          {"faktor_kuerzen", faktor_kuerzen},
          {"kosten_je_s_frueher", kosten_je_s_frueher},
          {"kosten_schnitt_im_pfiff", kosten_schnitt_im_pfiff},
          {"moment_per_ton", moment_per_ton}};
}

MusikKonfig konfig(const nlohmann::json& overrides) {
  MusikKonfig ergebnis;
  if (overrides.is_null()) return ergebnis;
  if (!overrides.is_object()) throw SzenenFehler(CODE, "Einstellungen muessen ein Objekt sein.");

  const nlohmann::json standard = ergebnis.als_json();
  nlohmann::json werte = nlohmann::json::object();
  for (const auto& [schluessel, wert] : overrides.items()) {
    if (standard.contains(schluessel) && !wert.is_null()) werte[schluessel] = wert;
  }

  if (werte.contains("ziel")) {
    const auto& ziel = werte["ziel"];
    if (!ziel.is_string() || std::find(ZIELE.begin(), ZIELE.end(), ziel.get<std::string>()) == ZIELE.end()) {
      throw SzenenFehler(CODE, "Unbekanntes ziel: " + wert_text(ziel));
    }
    ergebnis.ziel = ziel.get<std::string>();
    werte.erase("ziel");
  }
  if (werte.contains("spielraum")) {
    const auto& name = werte["spielraum"];
    if (!name.is_string() || !spielraum_von(name.get<std::string>())) {
      throw SzenenFehler(CODE, "Unbekannter spielraum: " + wert_text(name));
    }
    ergebnis.spielraum = name.get<std::string>();
    werte.erase("spielraum");
  }
  // A pair that equals another preset's pair is a left-over of a settings
  // object built for that preset; the chosen preset's pair replaces it.
  if (werte.contains("verlaengern_max") && werte.contains("kuerzen_max")) {
    const auto& laenger = werte["verlaengern_max"];
    const auto& kuerzer = werte["kuerzen_max"];
    for (const auto& anderer : SPIELRAEUME) {
      if (anderer.name == ergebnis.spielraum || !laenger.is_number() || !kuerzer.is_number()) continue;
      if (laenger.get<double>() == anderer.verlaengern_max && kuerzer.get<double>() == anderer.kuerzen_max) {
        werte.erase("verlaengern_max");
        werte.erase("kuerzen_max");
        break;
      }
    }
  }
  const Spielraum* gewaehlt = spielraum_von(ergebnis.spielraum);
  ergebnis.verlaengern_max = gewaehlt->verlaengern_max;
  ergebnis.kuerzen_max = gewaehlt->kuerzen_max;

  for (const auto& [schluessel, wert] : werte.items()) {
    if (schluessel == "moment_per_ton") {
      if (!wert.is_boolean()) ungueltig(schluessel, wert);
      ergebnis.moment_per_ton = wert.get<bool>();
    } else if (schluessel == "anker_kandidaten") {
      ergebnis.anker_kandidaten = ganzzahl(schluessel, wert);
    } else if (schluessel == "hoehepunkt_kandidaten") {
      ergebnis.hoehepunkt_kandidaten = ganzzahl(schluessel, wert);
    } else {
      const bool geklemmt = schluessel == "verlaengern_max" || schluessel == "kuerzen_max" || schluessel == "abdeckung_min";
      const double z = zahl(schluessel, wert, geklemmt);
      double* ziel = nullptr;
      if (schluessel == "verlaengern_max") ziel = &ergebnis.verlaengern_max;
      else if (schluessel == "kuerzen_max") ziel = &ergebnis.kuerzen_max;
      else if (schluessel == "schutz_vor") ziel = &ergebnis.schutz_vor;
      else if (schluessel == "schutz_nach") ziel = &ergebnis.schutz_nach;
      else if (schluessel == "anker_toleranz") ziel = &ergebnis.anker_toleranz;
      else if (schluessel == "abdeckung_min") ziel = &ergebnis.abdeckung_min;
      else if (schluessel == "einblenden") ziel = &ergebnis.einblenden;
      else if (schluessel == "ausblenden") ziel = &ergebnis.ausblenden;
      else if (schluessel == "schluss_toleranz") ziel = &ergebnis.schluss_toleranz;
      else if (schluessel == "kosten_kein_raster") ziel = &ergebnis.kosten_kein_raster;
      else if (schluessel == "kosten_beat_statt_downbeat") ziel = &ergebnis.kosten_beat_statt_downbeat;
      else if (schluessel == "kosten_je_100ms") ziel = &ergebnis.kosten_je_100ms;
      else if (schluessel == "faktor_kuerzen") ziel = &ergebnis.faktor_kuerzen;
      else if (schluessel == "kosten_je_s_frueher") ziel = &ergebnis.kosten_je_s_frueher;
      else if (schluessel == "kosten_schnitt_im_pfiff") ziel = &ergebnis.kosten_schnitt_im_pfiff;
      if (ziel) *ziel = z;
    }
  }

  ergebnis.verlaengern_max = std::clamp(ergebnis.verlaengern_max, 0.0, 1.0);
  ergebnis.kuerzen_max = std::clamp(ergebnis.kuerzen_max, 0.0, 0.5);
  ergebnis.abdeckung_min = std::clamp(ergebnis.abdeckung_min, 0.3, 1.0);
  return ergebnis;
}

}  // namespace fieldreel::szenen
