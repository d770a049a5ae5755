/*
 * Checks a track analysis and reads the planner's data from it in two separate passes over the
 * same JSON. analyse_pruefen collects codes and goes on after a fault, so one call can report
 * several; without a usable length the range checks against it drop out, and downbeats are
 * compared with the beats only when those passed their own check. analyse_lesen reports nothing:
 * it puts defaults where a value can't be read and sorts the lists itself. Neither changes its
 * input or keeps state between calls.
 */
#include "music/analyse.hpp"

#include <algorithm>
#include <cmath>
#include <optional>

#include "common/json_zugriff.hpp"
#include "scenes/marker.hpp"

namespace fieldreel::musik {
namespace {

constexpr double DOWNBEAT_TOLERANZ_S = 1e-6;

// The values when the member is a list of numbers only, else nullopt.
std::optional<std::vector<double>> zahlenliste(const nlohmann::json& wert) {
  if (!wert.is_array()) return std::nullopt;
  std::vector<double> zahlen;
  zahlen.reserve(wert.size());
  for (const auto& eintrag : wert) {
    const auto z = szenen::als_zahl(eintrag);
    // One entry that is no number voids the whole list, so callers never work on a partly read
    // one.
    if (!z) return std::nullopt;
    zahlen.push_back(*z);
  }
  return zahlen;
}

// Finds the first beat at or after t minus the tolerance; if that one lies beyond t plus the
// tolerance, so do all later ones, and one comparison is enough. The binary search needs ascending
// beats.
bool hat_nahen_beat(const std::vector<double>& beats, double t) {
  const auto it = std::lower_bound(beats.begin(), beats.end(), t - DOWNBEAT_TOLERANZ_S);
  return it != beats.end() && *it <= t + DOWNBEAT_TOLERANZ_S;
}

// "beats:…" codes; true when the beats are valid.
bool beats_pruefen(const nlohmann::json& wert, std::optional<double> dauer, std::vector<std::string>& codes) {
  const auto beats = zahlenliste(wert);
  if (!beats) {
    codes.push_back("beats:typ");
    return false;
  }
  bool reihenfolge = true;
  bool bereich = true;
  for (std::size_t i = 0; i < beats->size(); ++i) {
    const double b = (*beats)[i];
    // Equal neighbours count as a fault too: 1.0, 1.5, 1.5 is out of order.
    if (i > 0 && !(b > (*beats)[i - 1])) reihenfolge = false;
    if (b < 0 || (dauer && b > *dauer)) bereich = false;
  }
  if (!reihenfolge) codes.push_back("beats:reihenfolge");
  if (!bereich) codes.push_back("beats:bereich");
  return reihenfolge && bereich;
}

void hoehepunkte_pruefen(const nlohmann::json& wert, std::optional<double> dauer, std::vector<std::string>& codes) {
  if (!wert.is_array()) {
    codes.push_back("hoehepunkte:typ");
    return;
  }
  // Too many entries don't end the check, so a code for the first faulty entry can still follow
  // this one.
  if (wert.size() > HOEHEPUNKTE_MAX) codes.push_back("hoehepunkte:anzahl");
  for (const auto& eintrag : wert) {
    if (!eintrag.is_object()) {
      codes.push_back("hoehepunkte:typ");
      return;
    }
    const auto t = szenen::als_zahl(mitglied(eintrag, "t"));
    if (!t || *t < 0 || (dauer && *t > *dauer)) {
      codes.push_back("hoehepunkte:t");
      return;
    }
    const auto staerke = szenen::als_zahl(mitglied(eintrag, "staerke"));
    if (!staerke || *staerke < 0 || *staerke > 1) {
      codes.push_back("hoehepunkte:staerke");
      return;
    }
  }
}

}  // namespace

std::vector<std::string> analyse_pruefen(const nlohmann::json& analyse) {
  if (!analyse.is_object()) return {"kein_objekt"};
  std::vector<std::string> codes;
  for (const auto schluessel : ANALYSE_PFLICHT) {
    if (!analyse.contains(schluessel)) codes.push_back("fehlt:" + std::string(schluessel));
  }
  const auto hat = [&](std::string_view schluessel) { return analyse.contains(schluessel); };

  if (hat("format") && analyse["format"] != "fieldreel-musik-analyse") codes.push_back("format");
  // Numbers compare by value, so 1.0 passes as well as 1.
  if (hat("version") &&
      (analyse["version"].is_boolean() || !analyse["version"].is_number() || analyse["version"] != 1)) {
    codes.push_back("version");
  }
  std::optional<double> dauer = szenen::als_zahl(mitglied(analyse, "dauer"));
  // Dropping a length of 0 or less gives it the code "dauer" below and also keeps it from causing
  // range faults in the other checks.
  if (dauer && *dauer <= 0) dauer.reset();
  if (hat("dauer") && !dauer) codes.push_back("dauer");

  bool beats_gueltig = false;
  if (hat("beats")) beats_gueltig = beats_pruefen(analyse["beats"], dauer, codes);
  if (hat("downbeats")) {
    const auto downbeats = zahlenliste(analyse["downbeats"]);
    if (!downbeats) {
      codes.push_back("downbeats:typ");
    } else if (beats_gueltig) {
      // The list can be dereferenced unchecked because beats_gueltig is true only after the same
      // member was read as numbers and found ascending.
      const auto beats = *zahlenliste(analyse["beats"]);
      const bool teilmenge =
          std::all_of(downbeats->begin(), downbeats->end(), [&](double d) { return hat_nahen_beat(beats, d); });
      if (!teilmenge) codes.push_back("downbeats:teilmenge");
    }
  }
  if (hat("hoehepunkte")) hoehepunkte_pruefen(analyse["hoehepunkte"], dauer, codes);
  if (hat("energie")) {
    const auto& werte = mitglied(analyse["energie"], "werte");
    // A begun half second counts as a full step: 10.2 s / 0.5 gives 20.4, so 21 values are
    // expected.
    if (!analyse["energie"].is_object() || !werte.is_array()) {
      codes.push_back("energie:typ");
    } else if (dauer && static_cast<double>(werte.size()) != std::ceil(*dauer / ENERGIE_SCHRITT_S)) {
      codes.push_back("energie:laenge");
    }
  }
  if (hat("musik_ende")) {
    const auto ende = szenen::als_zahl(analyse["musik_ende"]);
    if (!ende || *ende <= 0 || (dauer && *ende > *dauer)) codes.push_back("musik_ende");
  }
  return codes;
}

AnalyseDaten analyse_lesen(const nlohmann::json& analyse) {
  AnalyseDaten daten;
  daten.dauer_s = szenen::als_zahl(mitglied(analyse, "dauer")).value_or(0);
  daten.musik_ende_s = szenen::als_zahl(mitglied(analyse, "musik_ende")).value_or(0);
  // Needs musik_ende_s from the line above. The inner max keeps the upper bound from falling below
  // 0, since std::clamp is undefined when its bounds are reversed.
  daten.musik_anfang_s = std::clamp(szenen::als_zahl(mitglied(analyse, "musik_anfang")).value_or(0), 0.0,
                                    std::max(0.0, daten.musik_ende_s));
  daten.beats_s = zahlenliste(mitglied(analyse, "beats")).value_or(std::vector<double>{});
  std::sort(daten.beats_s.begin(), daten.beats_s.end());
  daten.downbeats_s = zahlenliste(mitglied(analyse, "downbeats")).value_or(std::vector<double>{});
  std::sort(daten.downbeats_s.begin(), daten.downbeats_s.end());
  // std::unique removes only neighbouring duplicates, so it has to come after the sort.
  daten.downbeats_s.erase(std::unique(daten.downbeats_s.begin(), daten.downbeats_s.end()), daten.downbeats_s.end());
  const auto& hoehepunkte = mitglied(analyse, "hoehepunkte");
  if (hoehepunkte.is_array()) {
    for (const auto& eintrag : hoehepunkte) {
      const auto t = szenen::als_zahl(mitglied(eintrag, "t"));
      const auto staerke = szenen::als_zahl(mitglied(eintrag, "staerke"));
      // An entry that lacks either number is left out rather than filled with a default.
      if (t && staerke) daten.hoehepunkte.push_back({*t, *staerke});
    }
  }
  // The stable sort keeps highlights of equal time in the order the analysis lists them.
  std::stable_sort(daten.hoehepunkte.begin(), daten.hoehepunkte.end(),
                   [](const Hoehepunkt& a, const Hoehepunkt& b) { return a.t_s < b.t_s; });
  // Only a JSON true sets these flags; a number 1 or the text "true" leaves them false.
  daten.hat_schluss = mitglied(analyse, "hat_schluss") == true;
  daten.beat_sync_geeignet = mitglied(analyse, "beat_sync_geeignet") == true;
  daten.schlag_geeignet = mitglied(analyse, "schlag_geeignet") == true;
  return daten;
}

}  // namespace fieldreel::musik
