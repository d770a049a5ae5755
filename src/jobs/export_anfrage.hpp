#pragma once
// The export request of the interface (POST /api/highlights/export, body
// {"file", optional "zeilen"}): a music highlight video is saved under a name
// of its own with an end card that names the music. The request is checked
// here, before anything is queued, so that a video whose credit allows no
// card is answered at once instead of failing later as a job.
//
// Thread-safe as far as the queue is; reads the video's companion file through
// the queue's cache and, without one, the video's own metadata (one short ffmpeg).

#include <nlohmann/json.hpp>

#include "common/antwort.hpp"
#include "common/orte.hpp"
#include "jobs/highlight_warteschlange.hpp"

namespace fieldreel::jobs {

inline constexpr const char* ABSPANN_ZEILEN_UNGUELTIG_TEXT =
    "Die Abspann-Zeilen sind ungültig (höchstens 3 Zeilen mit je 200 Zeichen).";
inline constexpr const char* OHNE_MUSIK_NENNUNG_TEXT = "Dieser Zusammenschnitt hat keine Musik-Nennung.";
inline constexpr const char* MUSIK_NICHT_LESBAR_TEXT = "Die Musik-Angaben dieses Zusammenschnitts sind nicht lesbar.";
inline constexpr const char* OHNE_MUSIK_TEXT = "Dieser Zusammenschnitt hat keine Musik.";
// Appended to the video's name without extension.
inline constexpr const char* EXPORT_NAMENSZUSATZ = " (mit Musik-Nennung).mp4";

// 404 "Highlight-Video nicht gefunden: <file>" unless `file`'s last path
// component is a video (by extension) in the highlights folder and no working
// file; 400 ABSPANN_ZEILEN_UNGUELTIG_TEXT for bad `zeilen`; 400 with fehlerCode
// "ohne_musik" (OHNE_MUSIK_TEXT, or OHNE_MUSIK_NENNUNG_TEXT for own music
// without title) or "musik_nennung" (MUSIK_NICHT_LESBAR_TEXT: a companion file
// that cannot be read or holds no credit, or a music marker without credit);
// 429 when the queue is full. Otherwise 202 {"jobId"}: a new export job, or
// the one that already waits or runs for this video.
HandlerAntwort highlight_export_antwort(const nlohmann::json& koerper, const Orte& orte,
                                        HighlightWarteschlange& warteschlange);

}  // namespace fieldreel::jobs
