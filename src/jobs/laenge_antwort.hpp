#pragma once
// POST /api/highlights/laenge: how long the highlight of a render request will
// be, before it is rendered: the sections the render cuts (merged ranges of
// the group, on the recording's frame grid, within the recording) with their
// frame counts, and their sum.
//
// Thread-safe; probes the recording through the shared probe cache.

#include <nlohmann/json.hpp>

#include "common/antwort.hpp"
#include "common/orte.hpp"
#include "ffmpeg/quellen_probe.hpp"

namespace fieldreel::jobs {

// highlight_laenge_antwort: the body of a render request → 200
// {sekunden (Σ frames ÷ fps, 6 decimals), bilder (Σ frames), fps,
// abschnitte: [{start, ende (seconds, 6 decimals), bilder}]}, sponsor cards
// and title cards counted as the render places them; a group without scenes
// gives 0 and an empty list. Refusals: a body that is no object 400; a games
// form that fails its check with that check's answer; a missing recording 404
// "Video nicht gefunden: <src>"; in the file form `markers` no list 400
// "markers erforderlich."; a probe or scenes failure 500 "Das Video ließ sich
// nicht lesen (<text>)."
HandlerAntwort highlight_laenge_antwort(const nlohmann::json& koerper, const Orte& orte, ffmpeg::ProbeCache& proben);

}  // namespace fieldreel::jobs
