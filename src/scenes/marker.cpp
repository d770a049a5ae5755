/*
 * Turns request JSON into Marker values and back. marker_liste hands each object to
 * marker_aus_json, which reads texts through als_text, numbers through als_zahl and tracks through
 * verfolgung_aus_json, so a missing key and a value of the wrong kind end up the same. The scene
 * rules then work on the plain members, and marker_als_json lays their changes over the kept
 * original.
 */
#include "scenes/marker.hpp"

#include <algorithm>
#include <cmath>

#include "scenes/konstanten.hpp"

namespace fieldreel::szenen {
namespace {

std::optional<std::string> als_text(const nlohmann::json& objekt, const char* schluessel) {
  const auto it = objekt.find(schluessel);
  if (it == objekt.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

std::optional<double> zahl_von(const nlohmann::json& objekt, const char* schluessel) {
  const auto it = objekt.find(schluessel);
  if (it == objekt.end()) return std::nullopt;
  return als_zahl(*it);
}

// A point is taken whole or not at all: one with fewer than five entries or a non-number among the
// first five is dropped, while further entries are ignored. A track without usable points is still
// returned, with an empty list.
Verfolgung verfolgung_aus_json(const nlohmann::json& objekt) {
  Verfolgung spur;
  if (const auto farbe = als_text(objekt, "farbe")) spur.farbe = *farbe;
  const auto punkte = objekt.find("punkte");
  if (punkte == objekt.end() || !punkte->is_array()) return spur;
  for (const auto& punkt : *punkte) {
    if (!punkt.is_array() || punkt.size() < 5) continue;
    std::array<double, 5> werte{};
    bool gueltig = true;
    for (std::size_t i = 0; i < 5 && gueltig; ++i) {
      const auto zahl = als_zahl(punkt[i]);
      gueltig = zahl.has_value();
      if (zahl) werte[i] = *zahl;
    }
    if (gueltig) spur.punkte.push_back(werte);
  }
  // _lage_bei searches this list by bisection and reads the track's limits from its ends, so the
  // time order is required. Points of equal time keep their given order.
  std::stable_sort(spur.punkte.begin(), spur.punkte.end(),
                   [](const auto& a, const auto& b) { return a[0] < b[0]; });
  return spur;
}

}  // namespace

bool ist_highlight_typ(std::string_view typ) {
  return std::find(HIGHLIGHT_TYPES.begin(), HIGHLIGHT_TYPES.end(), typ) != HIGHLIGHT_TYPES.end();
}

int rang(std::string_view typ) {
  if (typ == "tor") return 4;
  if (typ == "chance") return 3;
  if (typ == "aktion") return 2;
  if (typ == "custom") return 1;
  return 0;
}

std::optional<double> als_zahl(const nlohmann::json& wert) {
  if (!wert.is_number()) return std::nullopt;  // booleans are not numbers in nlohmann::json
  const double zahl = wert.get<double>();
  if (!std::isfinite(zahl)) return std::nullopt;
  return zahl;
}

bool Marker::ist_highlight() const { return type && ist_highlight_typ(*type); }

// Returns a reference, so the fallback has to be a static string; otherwise the reference points
// into this marker and lives only as long as it does.
const std::string& Marker::gruppe() const {
  static const std::string allgemein(GRUPPE_ALLGEMEIN);
  return group_id.empty() ? allgemein : group_id;
}

Marker marker_aus_json(const nlohmann::json& objekt) {
  Marker marker;
  if (!objekt.is_object()) return marker;
  marker.roh = objekt;
  marker.id = als_text(objekt, "id");
  marker.type = als_text(objekt, "type");
  marker.time = zahl_von(objekt, "time");
  marker.clip_start = zahl_von(objekt, "clipStart");
  marker.clip_end = zahl_von(objekt, "clipEnd");
  marker.team = als_text(objekt, "team").value_or("");
  marker.custom_type_name = als_text(objekt, "customTypeName").value_or("");
  marker.group_id = als_text(objekt, "groupId").value_or("");
  const auto excluded = objekt.find("excluded");
  // Only a JSON true excludes; 1 or "true" leave the marker included.
  marker.excluded = excluded != objekt.end() && excluded->is_boolean() && excluded->get<bool>();
  marker.schluessel = zahl_von(objekt, "schluessel");
  marker.datei_ende = zahl_von(objekt, "dateiEnde");
  const auto spuren = objekt.find("verfolgungen");
  if (spuren != objekt.end() && spuren->is_array()) {
    for (const auto& spur : *spuren) {
      if (spur.is_object()) marker.verfolgungen.push_back(verfolgung_aus_json(spur));
    }
  }
  return marker;
}

std::vector<Marker> marker_liste(const nlohmann::json& liste) {
  std::vector<Marker> ergebnis;
  if (!liste.is_array()) return ergebnis;
  for (const auto& eintrag : liste) {
    if (eintrag.is_object()) ergebnis.push_back(marker_aus_json(eintrag));
  }
  return ergebnis;
}

// Only these two keys are written back; changes to other members, such as team, do not reach the
// JSON. An absent time or an excluded of false leaves the original key as it was.
nlohmann::json marker_als_json(const Marker& marker) {
  nlohmann::json objekt = marker.roh.is_object() ? marker.roh : nlohmann::json::object();
  if (marker.excluded) objekt["excluded"] = true;
  if (marker.time) objekt["time"] = *marker.time;
  return objekt;
}

// The default end counts from the time, not from clipStart: time 20 with clipStart 15 and no
// clipEnd gives 15 to 30.
Segment get_marker_clip_range(const Marker& marker) {
  const double zeit = marker.zeit();
  return Segment{std::max(0.0, marker.clip_start.value_or(zeit)), marker.clip_end.value_or(zeit + SZENE_STANDARDLAENGE)};
}

// Uses the same fallback as Marker::gruppe, so a request without a group matches markers without
// one.
std::string ziel_gruppe(const std::optional<std::string>& group_id) {
  return group_id && !group_id->empty() ? *group_id : std::string(GRUPPE_ALLGEMEIN);
}

}  // namespace fieldreel::szenen
