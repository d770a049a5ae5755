#pragma once
// Marker objects of a render request, read once from JSON into plain values.
//
// Reading never fails: a value of the wrong kind counts as absent (a boolean is
// never a number, non-finite numbers are not numbers), so the rules below see
// the defaults of the marker format. The original object is kept in `roh` so
// that keys the rules do not read travel along untouched.

#include <array>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace fieldreel::szenen {

// One player track: ring colour as given and the support points [t, cx, cy, w, h].
struct Verfolgung {
  std::string farbe;                             // as given; checked where it is drawn
  std::vector<std::array<double, 5>> punkte;     // only points of five finite numbers, by time
};

// One mark of the user, with the keys the scene rules read.
struct Marker {
  std::optional<std::string> id;
  std::optional<std::string> type;
  std::optional<double> time;                    // absent when not a finite number
  std::optional<double> clip_start;
  std::optional<double> clip_end;
  std::string team;                              // empty: no side
  std::string custom_type_name;
  std::string group_id;                          // empty: the general group
  bool excluded = false;
  std::optional<double> schluessel;
  std::vector<Verfolgung> verfolgungen;
  std::optional<double> datei_ende;              // dateiEnde on a multi-file axis
  nlohmann::json roh = nlohmann::json::object();

  double zeit() const { return time.value_or(0.0); }
  bool ist_typ(std::string_view typ) const { return type && *type == typ; }
  bool ist_highlight() const;
  const std::string& gruppe() const;             // group_id, or "allgemein" when empty
};

// A number in the sense of the marker format: finite, integer or decimal, never a boolean.
std::optional<double> als_zahl(const nlohmann::json& wert);

Marker marker_aus_json(const nlohmann::json& objekt);
// The marker list of a request; entries that are not objects are skipped.
std::vector<Marker> marker_liste(const nlohmann::json& liste);
// The marker as JSON: its original object with `excluded` and `time` as the rules left them.
nlohmann::json marker_als_json(const Marker& marker);

// Time range of a scene in seconds.
struct Segment {
  double start = 0;
  double end = 0;
  friend bool operator==(const Segment&, const Segment&) = default;
};

// start: clipStart, else time, never below 0; end: clipEnd, else time + 10 (not clamped).
Segment get_marker_clip_range(const Marker& marker);

// The target group of a request value: "allgemein" when absent or empty.
std::string ziel_gruppe(const std::optional<std::string>& group_id);

}  // namespace fieldreel::szenen
