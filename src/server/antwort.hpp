#pragma once
// What an API route returns and what it may use.
//
// JSON answers are the shared HandlerAntwort {status, koerper} of every
// subsystem (Antwort is the server's name for it). Routes that answer something
// else (a preview JPEG) return a RohAntwort: status, content type, the bytes or
// a file to stream, and extra headers. A route's result is either of the two.

#include <nlohmann/json.hpp>

#include <filesystem>
#include <memory>
#include <string>
#include <variant>

#include "common/antwort.hpp"
#include "server/http/anfrage.hpp"
#include "server/server.hpp"

namespace fieldreel::http {
class Auslieferungen;
}

namespace fieldreel::server {

using Antwort = HandlerAntwort;

// A non-JSON answer. inhalt holds the bytes themselves, or the path of a file
// whose bytes are streamed from disk (never read whole). kopfzeilen are extra
// headers such as Cache-Control; Content-Type and Content-Length are written
// from typ and the size and must not be repeated there. A 304 is written with
// kopfzeilen alone: it has no body, so neither its type nor a length.
struct RohAntwort {
  int status = 200;
  std::string typ;
  std::variant<std::string, std::filesystem::path> inhalt;
  http::Kopfliste kopfzeilen;
};

using RoutenAntwort = std::variant<Antwort, RohAntwort>;

// Writes the answer: JSON with _send_json, bytes with their type and length, a
// file as a whole-file delivery (registered in the open-deliveries registry while
// it is copied). A file that cannot be opened or is no regular file gives the
// standard 404 page "File not found". Socket failures are thrown as for every
// answer (the connection thread handles them).
void antwort_senden(http::Anfrage& anfrage, const RoutenAntwort& antwort);

// The services a handler may use. The open-deliveries registry belongs to the
// server object (shared with the cast server, cut by deletions).
struct Kontext {
  Dienste& dienste;
  std::shared_ptr<http::Auslieferungen> auslieferungen;
};

}  // namespace fieldreel::server
