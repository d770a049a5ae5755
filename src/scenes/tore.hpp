#pragma once
// Goals and the running score: live scenes, the moment a goal counts, the key
// moment of a scene, the goal list, the score at an instant and the
// constant-score intervals of a segment. Pure functions.
//
// The live-scene test and the goal moment work on whole microseconds, so the
// 0.05 s tolerance has one exact edge instead of a floating-point one.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "scenes/marker.hpp"

namespace fieldreel::szenen {

// Goals and kick-offs of earlier files of the same match.
struct ImSpiel {
  int vorstand_home = 0;
  int vorstand_away = 0;
  int vorher = 0;  // kick-offs in the earlier files
  friend bool operator==(const ImSpiel&, const ImSpiel&) = default;
};

// Whether the marker was tapped live (id "live-…"/"trk-…", or the 15 s/5 s clip
// geometry, also cut off at the file's start or end). The file end is the
// marker's dateiEnde, else video_dauer.
bool ist_live_szene(const Marker& marker, std::optional<double> video_dauer);

// The instant at which the scoreboard counts a goal: tap − 3 s for a live scene,
// else clip end − 2 s; clamped into the clip (the start wins when the clip is empty).
double tor_anker(const Marker& marker, std::optional<double> video_dauer);
inline double tor_zeitpunkt(const Marker& marker, std::optional<double> video_dauer) {
  return tor_anker(marker, video_dauer);
}

// The key moment of a marker, clamped into its clip.
struct Schluesselmoment {
  std::int64_t t_us = 0;  // source time in microseconds
  double sicherheit = 0;
  std::string quelle;     // one of MOMENT_QUELLEN
  double t_s() const { return static_cast<double>(t_us) / 1e6; }
};
Schluesselmoment schluesselmoment(const Marker& marker, std::optional<double> video_dauer);

// The goal list: the "tor" markers after copy removal, time set to the goal moment.
std::vector<Marker> _tor_markers(const std::vector<Marker>& markers, std::optional<double> video_dauer);
// The goal list preceded by the virtual goals of earlier files (time VORSTAND_ZEIT).
std::vector<Marker> _mit_vorstand(const std::vector<Marker>& tor_markers, const std::optional<ImSpiel>& im_spiel);

struct Spielstand {
  int home = 0;
  int away = 0;
  friend bool operator==(const Spielstand&, const Spielstand&) = default;
};
// Goals of each side at or before `zeit`; teams other than "home"/"away" score for neither.
Spielstand compute_score_at(const std::vector<Marker>& tor_markers, double zeit);

// One constant-score piece of a segment, times relative to the segment start.
struct ScoreIntervall {
  double start = 0;
  double end = 0;
  int home = 0;
  int away = 0;
  friend bool operator==(const ScoreIntervall&, const ScoreIntervall&) = default;
};
// Covers [seg_start, seg_end] without gaps; a goal shows from exactly its moment on.
std::vector<ScoreIntervall> _score_intervals(const std::vector<Marker>& tor_markers, double seg_start, double seg_end);

}  // namespace fieldreel::szenen
