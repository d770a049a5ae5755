#pragma once
// The handlers of the highlight job routes: GET /api/highlights (the job list),
// POST /api/highlights (a render request becomes a job) and
// POST /api/highlights/<id>/abbrechen (a job is cancelled). Plain functions
// of the request and the services; thread-safe as far as the queue is.

#include <nlohmann/json.hpp>

#include "common/antwort.hpp"
#include "common/einstellungen.hpp"
#include "common/orte.hpp"
#include "jobs/highlight_warteschlange.hpp"

namespace fieldreel::jobs {

// 200 {"jobs": the job list}.
HandlerAntwort highlights_liste_antwort(HighlightWarteschlange& warteschlange);

// Checks the parsed body with pruefe_render_anfrage (against what the queue's
// renderer can render and the host suffix of the settings); the first failure
// is answered as the check gives it. Library music then has its preload
// started (a failure to start: 500 "Die Musik ließ sich nicht laden (<text>)."
// with fehlerCode musik_nicht_geladen), and the job is queued with it: 202
// {"jobId"}. Every accepted request gets a job of its own; when
// WARTEND_HOECHSTENS jobs already wait the answer is 429 with
// WARTESCHLANGE_VOLL_TEXT, nothing is queued and the preload is released.
HandlerAntwort highlights_anlegen_antwort(const nlohmann::json& koerper, const Orte& orte, Einstellungen& einstellungen,
                                          HighlightWarteschlange& warteschlange);

inline constexpr const char* AUFTRAG_UNBEKANNT_TEXT = "Unbekannter Zusammenschnitt-Auftrag.";
inline constexpr const char* AUFTRAG_BEENDET_TEXT =
    "Der Zusammenschnitt ist schon beendet und kann nicht mehr abgebrochen werden.";

// Cancels the job (HighlightWarteschlange::abbrechen): 200 {"ok": true}; 404
// with AUFTRAG_UNBEKANNT_TEXT for an id the table does not hold (also a finished
// video found on disk), 409 with AUFTRAG_BEENDET_TEXT for a job that is done or
// failed. Does not wait for a running render to end.
HandlerAntwort highlight_abbrechen_antwort(const std::string& id, HighlightWarteschlange& warteschlange);

}  // namespace fieldreel::jobs
