#pragma once
// Inputs for the planner's tests: a valid track analysis on a regular beat
// grid, and scenes objects written as the renderer writes them.

#include <nlohmann/json.hpp>
#include <vector>

namespace fieldreel::musik::test {

struct Gitter {
  double dauer_s = 60;
  double beat_abstand_s = 0.5;
  int beats_je_takt = 4;  // every this many beats a downbeat, from the first beat on
  double erster_beat_s = 0;
};

// A valid analysis: beats from erster_beat_s every beat_abstand_s up to dauer_s,
// musik_ende = dauer_s, beat_sync_geeignet true, no composed ending, no highlights.
nlohmann::json analyse(const Gitter& gitter = {});

// A section as [start frame, end frame) with its moments.
struct Szene {
  long s_bild;
  long e_bild;
  nlohmann::json momente = nlohmann::json::array();
  bool fest = false;
};

// A moment of the scenes format.
nlohmann::json moment(const char* marker_id, const char* art, double t_s, int rang, double sicherheit = 1.0,
                      const char* quelle = "schluessel");

// The "fieldreel-szenen" object of the sections at fps, with kick-offs and the
// recording's length (null when unknown).
nlohmann::json szenen(double fps, const std::vector<Szene>& abschnitte, const std::vector<double>& anpfiffe = {},
                      nlohmann::json dauer_s = nullptr);

}  // namespace fieldreel::musik::test
