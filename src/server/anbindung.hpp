#pragma once
// The route table's connection to the subsystems' handlers: each function takes
// what the route hands over (body, query parameters, services) and calls the
// handler of its subsystem. Only what a handler's own signature cannot take
// directly stands here (a query parameter by name, a service out of Dienste, a
// preview picture as a raw answer).

#include <nlohmann/json.hpp>

#include "server/antwort.hpp"
#include "server/http/abfrage.hpp"
#include "server/http/anfrage.hpp"
#include "server/routen.hpp"
#include "server/server.hpp"

namespace fieldreel::server::anbindung {

HandlerAntwort konstanten();
HandlerAntwort videos_probe(const http::Abfrageparameter& parameter, const Orte& orte);
// 200 with the JPEG and its cache headers, 304 with the same headers and no body
// when If-None-Match names the current entity tag, or the handler's JSON error.
RoutenAntwort videos_vorschau(const http::Abfrageparameter& parameter, http::Anfrage& anfrage, Dienste& dienste);
// The timeline's small pictures and loudness strip (library/vorschau_routen.hpp).
RoutenAntwort videos_leistenbild(const http::Abfrageparameter& parameter, http::Anfrage& anfrage, Dienste& dienste);
HandlerAntwort videos_lautheit(const http::Abfrageparameter& parameter, Dienste& dienste);
HandlerAntwort videos_meta(const http::Abfrageparameter& parameter, Dienste& dienste);

// POST /api/highlights/<id>/abbrechen: jobs::highlight_abbrechen_antwort with the path's id.
HandlerAntwort highlight_abbrechen(RoutenId id, jobs::HighlightWarteschlange& warteschlange);

HandlerAntwort karte_lesen(const nlohmann::json& koerper, const Orte& orte);
// POST /api/videos/rename: library::videos_umbenennen, the upload-version queue told the new names.
HandlerAntwort videos_umbenennen(const nlohmann::json& koerper, Dienste& dienste);

// The upload-version routes: the queue's answers, the order's <id> from the path.
HandlerAntwort fassungen_liste(const jobs::FassungenWarteschlange& fassungen);
HandlerAntwort fassung_anlegen(const nlohmann::json& koerper, jobs::FassungenWarteschlange& fassungen);
HandlerAntwort fassung_abbrechen(RoutenId id, jobs::FassungenWarteschlange& fassungen);
HandlerAntwort fassung_quittieren(RoutenId id, jobs::FassungenWarteschlange& fassungen);
// POST /api/videos/downscale {file}: a p5 order; 202 {jobId} for a new and an
// existing one alike, else the creation's answer unchanged.
HandlerAntwort videos_downscale(const nlohmann::json& koerper, jobs::FassungenWarteschlange& fassungen);

// POST /api/videos/delete: library::videos_loeschen, the deliveries of the
// recording cut off between its tries.
HandlerAntwort videos_loeschen(const nlohmann::json& koerper, const Orte& orte, http::Auslieferungen& auslieferungen);

}  // namespace fieldreel::server::anbindung
