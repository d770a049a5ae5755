#pragma once
// The virtual time axis of a render over several recordings: every file of
// every game laid end to end with a gap between neighbours, the markers moved
// from each file's own time onto the axis, the kick-offs of each game, and the
// clock base of a section on that axis. Pure functions of plain values.
//
// Building the axis throws RenderFehler: quelle_fehlt when a file has no
// source entry, render_fehler when a file's duration is unknown.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "scenes/marker.hpp"

namespace fieldreel::render {

// The gap between neighbouring files on the axis, and the room left before the
// first file when title cards are drawn (the first game's card sits in it).
inline constexpr double LUECKE_S = 600.0;
inline constexpr double TITELTAFEL_VORLAUF_S = 600.0;

// Failure codes of a render over several recordings.
inline constexpr const char* CODE_QUELLE_FEHLT = "quelle_fehlt";
inline constexpr const char* CODE_QUELLEN_UNEINHEITLICH = "quellen_uneinheitlich";

// What the axis needs to know of one recording.
struct AchsenQuelle {
  std::filesystem::path pfad;
  std::optional<double> dauer_s;  // positive when known
};

// One file on the axis.
struct AchsenDatei {
  std::filesystem::path pfad;
  double von_s = 0;       // its offset V_k
  double bis_s = 0;       // V_k + its duration
  std::size_t spiel = 0;  // index of its game
  // Its `aufgenommen`, the wall-clock start of the recording in seconds since
  // 1970 (a time without zone is local time); absent when missing or invalid.
  std::optional<double> aufgenommen_s;
};

struct VirtuelleAchse {
  std::vector<szenen::Marker> markers;  // every file's markers on the axis, filtered
  std::vector<AchsenDatei> dateien;     // in request order over all games
  // Per game the ascending kick-offs on the axis, an imagined one at the start
  // of every file without a kick-off of its own included.
  std::vector<std::vector<double>> anpfiffe_je_spiel;
  // Per game only the kick-offs marked in its files.
  std::vector<std::vector<double>> eigene_anpfiffe_je_spiel;
  std::vector<std::size_t> ohne_anpfiff;  // indices of files without a kick-off of their own
  double dauer_s = 0;                     // end of the last file (0 without files)
};

// The axis of the games `spiele` (the request's list; each game's `dateien`
// with its `markers` in the file's own time) over `quellen`, one per file in
// request order, the first file at `vorlauf_s`, `luecke_s` between files.
// `typen` and `szenen_ids` are the request's type filter and scene selection
// (absent: every scene). Markers get `dateiEnde`, `quelle` (file index) and
// `spiel` (game index); a clip end beyond its file's end is cut there, a
// highlight scene that begins at or after it is excluded.
VirtuelleAchse virtuelle_achse(const nlohmann::json& spiele, const std::vector<AchsenQuelle>& quellen, double luecke_s,
                               const std::optional<std::vector<std::string>>& typen, double vorlauf_s,
                               const std::optional<std::vector<std::string>>& szenen_ids);

// The axis time at which the clock reads 0:00 for a section starting at
// `start_s`: with h kick-offs at or before it, the first kick-off for h = 0 (0
// without kick-offs), else the h-th kick-off − (h − 1) × half length.
double uhr_basis(const std::vector<double>& anpfiffe, double start_s, int halbzeit_s);

// The same for a section of a file [von_s, bis_s]: before the file's first own
// kick-off the clock counts towards that kick-off (a second file starting 4 s
// before the second-half kick-off reads 44:56, not the first half run on).
double uhr_basis_datei(const std::vector<double>& anpfiffe, double start_s, int halbzeit_s, double von_s, double bis_s);

// The clock base of a section of file `datei` starting at `start_s`. When its
// game has two or more kick-offs marked, the imagined kick-off of a file
// without one is no half: such a file continues the clock of the file before
// it (that file's base + V_k − its end, the gap not counted). With fewer, the
// imagined kick-offs count as uhr_basis_datei reads them.
double uhr_basis_abschnitt(const VirtuelleAchse& achse, std::size_t datei, double start_s, int halbzeit_s);

}  // namespace fieldreel::render
