/*
 * Builds the JSON inputs of the planner's tests from a few numbers. Times are derived from a beat
 * index or a frame number and rounded to microseconds, while frame counts stay exact integers. The
 * functions share no state; moments made by one go into the sections handed to another.
 */
#include "plan_hilfe.hpp"

#include <cmath>

namespace fieldreel::musik::test {

// The beat spacing must be above zero, or the loop never passes dauer_s. The defaults give 121
// beats, 0 to 60 s inclusive, and 31 downbeats.
nlohmann::json analyse(const Gitter& g) {
  nlohmann::json beats = nlohmann::json::array();
  nlohmann::json downbeats = nlohmann::json::array();
  for (int n = 0;; ++n) {
    // Multiplying by n keeps errors from adding up, and rounding before the comparison keeps a
    // beat that falls on the end: 3 * 0.1 is slightly above 0.3 and would be dropped without it.
    const double t = std::round((g.erster_beat_s + n * g.beat_abstand_s) * 1e6) / 1e6;
    if (t > g.dauer_s) break;
    beats.push_back(t);
    if (n % g.beats_je_takt == 0) downbeats.push_back(t);
  }
  // One value per half second, with a started one counted in full: 10.2 s gives 21.
  const auto energie = static_cast<std::size_t>(std::ceil(g.dauer_s / 0.5));
  return {{"format", "fieldreel-musik-analyse"},
          {"version", 1},
          {"erzeugt", "2026-01-01T00:00:00Z"},
          {"werkzeug", "test"},
          {"quelle", "test"},
          {"datei", "titel.m4a"},
          {"vorschau", nullptr},
          {"dauer", g.dauer_s},
          {"musik_ende", g.dauer_s},
          {"bpm", 60.0 / g.beat_abstand_s},
          {"takt", g.beats_je_takt},
          {"beats", beats},
          {"downbeats", downbeats},
          {"hoehepunkte", nlohmann::json::array()},
          {"energie", {{"werte", std::vector<double>(energie, 0.5)}}},
          {"hat_schluss", false},
          {"versatz_ms", 0},
          {"lufs", -14.0},
          {"true_peak_dbtp", -1.0},
          {"lra", 6.0},
          {"normalisierung", nullptr},
          {"beat_sync_geeignet", true},
          {"sicherheit", 0.9},
          {"einordnung", "test"},
          {"abnahme", nullptr},
          {"manuell", false}};
}

nlohmann::json moment(const char* marker_id, const char* art, double t_s, int rang, double sicherheit,
                      const char* quelle) {
  return {{"marker_id", marker_id},   {"art", art},      {"t", t_s}, {"rang", rang},
          {"sicherheit", sicherheit}, {"quelle", quelle}};
}

nlohmann::json szenen(double fps, const std::vector<Szene>& abschnitte, const std::vector<double>& anpfiffe,
                      nlohmann::json dauer_s) {
  nlohmann::json liste = nlohmann::json::array();
  long summe = 0;
  for (std::size_t i = 0; i < abschnitte.size(); ++i) {
    const auto& a = abschnitte[i];
    nlohmann::json eintrag{{"i", i},
                           {"S", std::round(a.s_bild / fps * 1e6) / 1e6},
                           {"E", std::round(a.e_bild / fps * 1e6) / 1e6},
                           {"n_bilder", a.e_bild - a.s_bild},
                           {"marker_ids", nlohmann::json::array()},
                           {"momente", a.momente}};
    if (a.fest) eintrag["fest"] = true;
    // Frames are summed and divided once, so rounding can't pile up: three one-frame sections at
    // 30 fps give 0.1 s, not three times 0.033333. Gaps between sections don't count.
    summe += a.e_bild - a.s_bild;
    liste.push_back(std::move(eintrag));
  }
  return {{"format", "fieldreel-szenen"},
          {"version", 1},
          {"quelle", {{"datei", "spiel.mp4"}, {"fps", fps}, {"dauer", dauer_s}, {"hat_ton", true}}},
          {"gruppe_id", "allgemein"},
          {"abschnitte", liste},
          {"anpfiffe", anpfiffe},
          {"video_dauer_aus", std::round(summe / fps * 1e6) / 1e6}};
}

}  // namespace fieldreel::musik::test
