#pragma once
// The overlay filter of one section of a job: chooses the drawn board or the
// score bar for this section, lists the extra inputs, writes the section's track
// subtitles into the working folder and builds the graph.
//
// Writes only kreise_NNN.ass in the working folder; a subtitle file that cannot
// be written throws RenderFehler render_fehler. Thread-safe for distinct
// sections of distinct folders.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "render/auftrag.hpp"
#include "scenes/marker.hpp"

namespace fieldreel::render {

struct AbschnittFilter {
  std::string graph;                          // ends in "[vout]"
  std::vector<std::filesystem::path> eingaben;  // extra inputs, numbered from 1 in this order
  bool sponsor_gezeigt = false;               // the sponsor plate's logo is drawn in this section
};

// The filter of section i over `segment` (source time). `eingang` is the label the
// chain starts from; `titel_an` absent shows the title in section 0 only.
AbschnittFilter _abschnitt_filter(const AuftragVorbereitung& vorbereitung, const szenen::Segment& segment, int i,
                                  const std::vector<szenen::Marker>& tor_markers, double uhr_basis,
                                  const std::filesystem::path& ordner, const std::string& eingang,
                                  std::optional<bool> titel_an = std::nullopt);

}  // namespace fieldreel::render
