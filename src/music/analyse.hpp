#pragma once
// The track analysis "fieldreel-musik-analyse" (version 1) that comes with a
// library track: its check, and the part the beat-sync planner reads. Pure;
// thread-safe; never throws (an exhausted heap aside).

#include <array>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace fieldreel::musik {

// The keys every analysis must have, in the order their absence is reported.
inline constexpr std::array<std::string_view, 26> ANALYSE_PFLICHT{"format",         "version",
                                                                  "erzeugt",        "werkzeug",
                                                                  "quelle",         "datei",
                                                                  "vorschau",       "dauer",
                                                                  "musik_ende",     "bpm",
                                                                  "takt",           "beats",
                                                                  "downbeats",      "hoehepunkte",
                                                                  "energie",        "hat_schluss",
                                                                  "versatz_ms",     "lufs",
                                                                  "true_peak_dbtp", "lra",
                                                                  "normalisierung", "beat_sync_geeignet",
                                                                  "sicherheit",     "einordnung",
                                                                  "abnahme",        "manuell"};
inline constexpr std::size_t HOEHEPUNKTE_MAX = 6;
inline constexpr double ENERGIE_SCHRITT_S = 0.5;

// The fault codes of an analysis, in this order: "kein_objekt" alone; then
// "fehlt:<key>" per missing key; "format", "version", "dauer", "beats:typ" or
// "beats:reihenfolge"/"beats:bereich", "downbeats:typ" or "downbeats:teilmenge",
// "hoehepunkte:typ" or "hoehepunkte:anzahl" and the first faulty entry's code,
// "energie:typ" or "energie:laenge", "musik_ende". A key that is missing is
// reported only as missing; the checks against `dauer` are skipped when it is
// no number above 0. A number is finite and never a boolean. Empty = valid.
std::vector<std::string> analyse_pruefen(const nlohmann::json& analyse);

// A musical highlight: music time and strength (0 to 1).
struct Hoehepunkt {
  double t_s = 0;
  double staerke = 0;
};

// What the planner takes from a valid analysis: beats ascending, downbeats
// ascending without duplicates, highlights by time, the start of the music
// clamped into 0 to musik_ende (0 when absent).
struct AnalyseDaten {
  double dauer_s = 0;
  double musik_anfang_s = 0;
  double musik_ende_s = 0;
  std::vector<double> beats_s;
  std::vector<double> downbeats_s;
  std::vector<Hoehepunkt> hoehepunkte;
  bool hat_schluss = false;
  bool beat_sync_geeignet = false;
  bool schlag_geeignet = false;
};

// Reads an analysis for which analyse_pruefen gave no code; for any other
// value the result is unspecified but safe.
AnalyseDaten analyse_lesen(const nlohmann::json& analyse);

}  // namespace fieldreel::musik
