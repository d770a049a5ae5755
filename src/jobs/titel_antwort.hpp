#pragma once
// POST /api/titel/passung: whether the title lines of a recording's highlight
// fit the frame at their full size, measured in the fonts that will draw them
// at the output size the render request would get, so that the page can warn
// before rendering that a long line will be drawn smaller.
//
// Thread-safe; probes the recording through the shared probe cache and reads
// the system's font files.

#include <nlohmann/json.hpp>

#include "common/antwort.hpp"
#include "common/orte.hpp"
#include "ffmpeg/quellen_probe.hpp"

namespace fieldreel::jobs {

// The longest line the route measures, in characters.
inline constexpr std::size_t TITEL_PASSUNG_MAX_ZEICHEN = 500;

// titel_passung_antwort: body {src, resolution (as settings.resolution of the
// render request), oben, unten (text, absent or null)} → 200 {breite, hoehe
// (the output size), oben: line, unten: line or null when it draws nothing},
// a line being {zeile (the text drawn; "HIGHLIGHTS" for an empty headline),
// passt, zeichen, passend (characters of the longest start drawn at full
// size), vollPx, schriftPx}. Refusals: a missing recording 404 "Video nicht
// gefunden: <src>"; a line that is no text or longer than
// TITEL_PASSUNG_MAX_ZEICHEN 400; a recording whose size cannot be read 500
// "Das Video ließ sich nicht lesen (<text>)."
HandlerAntwort titel_passung_antwort(const nlohmann::json& koerper, const Orte& orte, ffmpeg::ProbeCache& proben);

}  // namespace fieldreel::jobs
