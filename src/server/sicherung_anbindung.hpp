#pragma once
// The routes of the backups (library/sicherung.hpp) behind the local peer
// rule: only the own interface on this computer (peer exactly 127.0.0.1) may
// save, list or fetch the interface's data. The POST reads its JSON body itself,
// with the backups' own limit instead of the API's.

#include "server/antwort.hpp"
#include "server/http/abfrage.hpp"
#include "server/http/anfrage.hpp"

namespace fieldreel::server {

// POST /api/sicherung/lokal. Another peer: 403 NUR_EIGENE_OBERFLAECHE, the body
// dropped (up to 1 MiB, as every refused body). A body announced or found
// larger than 40 MiB: 413 "Die Sicherung ist zu groß.", dropped the same way,
// so the sender reads the answer. No JSON: 400 "Ungültiges JSON.". Otherwise
// library::sicherung_speichern.
HandlerAntwort sicherung_annehmen(http::Anfrage& anfrage, const Orte& orte);

// GET /api/sicherung/lokal: the list, or with a non-empty datei that backup;
// another peer: 403.
HandlerAntwort sicherung_abfragen(http::Anfrage& anfrage, const http::Abfrageparameter& parameter, const Orte& orte);

}  // namespace fieldreel::server
