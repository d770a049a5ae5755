#pragma once
// The burned-in match clock: its text, the half length, the kick-offs and the
// clock base (the source time at which the clock reads 0:00) of a section, for
// a single recording, more than two kick-offs and a later file of a match.
// Pure functions.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "scenes/bruch.hpp"
#include "scenes/marker.hpp"
#include "scenes/tore.hpp"

namespace fieldreel::szenen {

// "M:SS" of whole seconds (fraction dropped, negative and non-finite as 0):
// 0:00, 7:05, 93:41; minutes are not zero-filled and have no upper limit.
std::string format_match_clock(double sekunden);

// Half length in seconds from `halbzeitMinuten` of the request: whole minutes
// 5 to 60 (integer or a float without fraction, never a boolean) × 60, else 2700.
int halbzeit_sekunden(const nlohmann::json& request);

// All kick-off times after copy removal, ascending; kick-offs without a finite
// time are skipped.
std::vector<double> _anpfiffe_alle(const std::vector<Marker>& markers);
// First kick-off (0 when there is none) and second kick-off (absent below two).
std::pair<double, std::optional<double>> _anpfiffe(const std::vector<Marker>& markers);

// Whether the section starting at source frame k lies in the half begun by the
// kick-off at `anpfiff`: k >= ceil(anpfiff × fps − 1e-6), in exact arithmetic.
bool zweite_halbzeit(std::int64_t k, const Bruch& fps, double anpfiff);

// Clock base of a section starting at source frame k: with h kick-offs passing
// the test above, the first kick-off (or 0) for h = 0, else the h-th kick-off −
// (h − 1) × halbzeit_s. For one or two kick-offs this is the first kick-off, or
// the second kick-off − half length in the second half.
double uhr_basis_bild(const std::vector<double>& anpfiffe, std::int64_t k, const Bruch& fps, int halbzeit_s);
// The same in seconds for the older path: kick-offs at or before `start` count.
double uhr_basis_sekunden(const std::vector<double>& anpfiffe, double start, int halbzeit_s);

// `tafel`.`imSpiel` of the request, checked; absent when not an object or when
// every count is 0.
std::optional<ImSpiel> datei_im_spiel(const nlohmann::json& request);

// Clock base of a section starting at `start` in a later file of a match.
double anpfiff_wert_im_spiel(const std::vector<Marker>& markers, double start, int halbzeit_s, int vorher);

}  // namespace fieldreel::szenen
