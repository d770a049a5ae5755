#pragma once
// What an API handler returns and what it may use: status plus JSON answer, and
// the services of the server.

#include <nlohmann/json.hpp>

#include <memory>
#include <string>

#include "server/server.hpp"

namespace fieldreel {

namespace http {
class Auslieferungen;
}

struct Antwort {
  int status = 200;
  nlohmann::json koerper = nlohmann::json::object();
};

// An error answer {"error": text} (plus fehlerCode when given).
Antwort fehler_antwort(int status, std::string text, std::string fehler_code = {});

// The services a handler may use. The open-deliveries registry belongs to the
// server object (shared with the cast server, cut by deletions).
struct Kontext {
  Dienste& dienste;
  std::shared_ptr<http::Auslieferungen> auslieferungen;
};

}  // namespace fieldreel
