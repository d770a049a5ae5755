#pragma once
// Which scenes are cut: merged segments of a group, copy removal, and the
// type filter and scene selection of the multi-file form. Pure functions.

#include <optional>
#include <string>
#include <vector>

#include "scenes/marker.hpp"

namespace fieldreel::szenen {

// The merged, sorted, non-overlapping cut ranges of one group's highlight scenes
// that are not excluded. Touching ranges merge. May be empty (the render paths
// report that as "keine_szenen").
std::vector<Segment> get_highlight_segments(const std::vector<Marker>& markers,
                                            const std::optional<std::string>& group_id);

// The markers without copies (same type, team, custom type name and time in
// whole hundredths), the first of each set kept, in list order. Used for goals
// and kick-offs, never for the scenes that are cut.
std::vector<Marker> ohne_kopien(const std::vector<Marker>& markers);

// Copies of the markers in which every highlight scene of a type outside `typen`
// is excluded; goals of excluded types and kick-offs still count for score and
// clock. With `typen` absent nothing changes.
std::vector<Marker> typen_anwenden(const std::vector<Marker>& markers,
                                   const std::optional<std::vector<std::string>>& typen);
// The same for a scene selection: highlight scenes whose id is not listed are excluded.
std::vector<Marker> szenen_anwenden(const std::vector<Marker>& markers,
                                    const std::optional<std::vector<std::string>>& szenen_ids);

// Reads `typen` or `szenenIds` of a request: absent (null or missing) gives
// nullopt; a list gives its text members; any other value gives an empty list.
std::optional<std::vector<std::string>> text_liste(const nlohmann::json& wert);

}  // namespace fieldreel::szenen
