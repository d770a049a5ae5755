/*
 * Chooses which highlight scenes go into a cut and turns them into time ranges. typen_anwenden and
 * szenen_anwenden return copies with unwanted highlights marked as excluded, and
 * get_highlight_segments skips those, so the filters have to run before it. text_liste reads a
 * JSON value into the kind of optional list both filters take.
 */
#include "scenes/segmente.hpp"

#include <algorithm>
#include <cmath>
#include <tuple>

namespace fieldreel::szenen {
namespace {

// The flag is only ever set, so filters can follow one another without undoing earlier exclusions.
// ist_highlight is tested first and implies a type, which lets typen_anwenden dereference it.
std::vector<Marker> mit_ausschluss(const std::vector<Marker>& markers, auto&& ausschliessen) {
  std::vector<Marker> ergebnis = markers;
  for (auto& marker : ergebnis) {
    if (marker.ist_highlight() && ausschliessen(marker)) marker.excluded = true;
  }
  return ergebnis;
}

bool enthalten(const std::vector<std::string>& liste, const std::string& wert) {
  return std::find(liste.begin(), liste.end(), wert) != liste.end();
}

}  // namespace

std::vector<Segment> get_highlight_segments(const std::vector<Marker>& markers,
                                            const std::optional<std::string>& group_id) {
  const std::string ziel = ziel_gruppe(group_id);
  std::vector<Segment> bereiche;
  for (const auto& marker : markers) {
    if (marker.ist_highlight() && !marker.excluded && marker.gruppe() == ziel) {
      bereiche.push_back(get_marker_clip_range(marker));
    }
  }
  std::stable_sort(bereiche.begin(), bereiche.end(), [](const Segment& a, const Segment& b) { return a.start < b.start; });
  std::vector<Segment> segmente;
  for (const auto& bereich : bereiche) {
    // Ranges that overlap or just touch are joined: 0–10, 8–15 and 15–20 become 0–20. This relies
    // on the sorting by start; the maximum keeps a longer range from being shortened by one inside
    // it.
    if (!segmente.empty() && bereich.start <= segmente.back().end) {
      segmente.back().end = std::max(segmente.back().end, bereich.end);
    } else {
      segmente.push_back(bereich);
    }
  }
  return segmente;
}

// Keeps the first of equal markers, in the given order. Times are compared in whole hundredths, so
// 12.341 and 12.344 match (1234) but 12.346 does not (1235). The group is not part of the key.
std::vector<Marker> ohne_kopien(const std::vector<Marker>& markers) {
  using Schluessel = std::tuple<std::string, std::string, std::string, double>;
  std::vector<Schluessel> gesehen;
  std::vector<Marker> ergebnis;
  for (const auto& marker : markers) {
    Schluessel schluessel{marker.type.value_or(""), marker.team, marker.custom_type_name,
                          std::nearbyint(marker.zeit() * 100.0)};
    if (std::find(gesehen.begin(), gesehen.end(), schluessel) != gesehen.end()) continue;
    gesehen.push_back(std::move(schluessel));
    ergebnis.push_back(marker);
  }
  return ergebnis;
}

// No list means no filter, whereas an empty list excludes every highlight.
std::vector<Marker> typen_anwenden(const std::vector<Marker>& markers,
                                   const std::optional<std::vector<std::string>>& typen) {
  if (!typen) return markers;
  return mit_ausschluss(markers, [&](const Marker& marker) { return !enthalten(*typen, *marker.type); });
}

std::vector<Marker> szenen_anwenden(const std::vector<Marker>& markers,
                                    const std::optional<std::vector<std::string>>& szenen_ids) {
  if (!szenen_ids) return markers;
  // A highlight without an id cannot be chosen, so it is excluded as soon as a list is given.
  return mit_ausschluss(markers, [&](const Marker& marker) { return !marker.id || !enthalten(*szenen_ids, *marker.id); });
}

std::optional<std::vector<std::string>> text_liste(const nlohmann::json& wert) {
  if (wert.is_null()) return std::nullopt;
  std::vector<std::string> texte;
  // A value that is neither null nor an array gives an empty list, not an absent one, and so
  // selects nothing.
  if (!wert.is_array()) return texte;
  for (const auto& eintrag : wert) {
    if (eintrag.is_string()) texte.push_back(eintrag.get<std::string>());
  }
  return texte;
}

}  // namespace fieldreel::szenen
