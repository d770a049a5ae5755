#pragma once
// The handlers of the highlight job routes: GET /api/highlights (the job list)
// and POST /api/highlights (a render request becomes a job). Plain functions
// of the request and the services; thread-safe as far as the queue is.

#include <nlohmann/json.hpp>

#include "common/antwort.hpp"
#include "common/orte.hpp"
#include "jobs/highlight_warteschlange.hpp"

namespace fieldreel::jobs {

// 200 {"jobs": the job list}.
HandlerAntwort highlights_liste_antwort(HighlightWarteschlange& warteschlange);

// Checks the parsed body with pruefe_render_anfrage (against what the queue's
// renderer can render); the first failure is answered as the check gives it,
// otherwise the job is queued and the answer is 202 {"jobId"}. Every accepted
// request gets a job of its own; when WARTEND_HOECHSTENS jobs already wait the
// answer is 429 with WARTESCHLANGE_VOLL_TEXT and nothing is queued.
HandlerAntwort highlights_anlegen_antwort(const nlohmann::json& koerper, const Orte& orte,
                                          HighlightWarteschlange& warteschlange);

}  // namespace fieldreel::jobs
