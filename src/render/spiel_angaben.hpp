#pragma once
// The score and clock inputs of one render job, gathered once from the
// checked request: the goal list (goal moments with the source's duration,
// virtual goals of earlier files in front), all kick-offs, the half length and
// the later-file information, and from them the clock base of each section.
// Pure; the values are plain data.

#include <cstdint>
#include <optional>
#include <vector>

#include "render/einzel_anfrage.hpp"
#include "scenes/bruch.hpp"
#include "scenes/konstanten.hpp"
#include "scenes/marker.hpp"
#include "scenes/tore.hpp"

namespace fieldreel::render {

struct SpielAngaben {
  std::vector<szenen::Marker> markers;
  std::vector<szenen::Marker> tor_markers;  // the goal list
  std::vector<double> anpfiffe;             // all kick-offs, ascending
  int halbzeit_s = szenen::HALFTIME_NOMINAL_SECONDS;
  std::optional<szenen::ImSpiel> im_spiel;
};

SpielAngaben spiel_angaben(const EinzelAnfrage& anfrage, std::optional<double> video_dauer);

// Clock base of a section that starts at source frame k on the raster fps.
double uhr_basis_raster(const SpielAngaben& spiel, std::int64_t k, const szenen::Bruch& fps);
// Clock base of a segment that starts at `start_s` (the older path, in seconds).
double uhr_basis_start(const SpielAngaben& spiel, double start_s);

}  // namespace fieldreel::render
