#pragma once
// The route table of the local server's API: every GET and POST route in one
// table, in the order in which they are tested. Handlers are plain functions of
// the request, the services and (for JSON routes) the parsed body object.

#include <nlohmann/json.hpp>

#include <span>
#include <string_view>

#include "server/antwort.hpp"
#include "server/http/http_kern.hpp"

namespace fieldreel {

namespace http {
class Anfrage;
}

enum class Methode { get, post };

// What a POST route expects: a JSON object (read and checked before the
// handler runs; 400 "Ungültiges JSON." otherwise), a raw body that the handler
// reads itself, or no body (dropped by the handler when it does not need it).
enum class Koerperart { json, roh, keiner };

using Handler = Antwort (*)(http::Anfrage& anfrage, Kontext& kontext, const nlohmann::json& koerper);

struct Route {
  Methode methode;
  // Exact path; for an <id> family the text before the id.
  std::string_view pfad;
  // For an <id> family the text after the id (matched by prefix and suffix, the
  // id may be empty); empty for an exact route.
  std::string_view endung;
  Koerperart koerper;
  Handler handler;
};

// The table, in test order.
std::span<const Route> routen();

// The route for the method and path (without query), or nullptr.
const Route* route_finden(Methode methode, std::string_view pfad);

// The routes as the core's Verteiler: finds the route, reads the body, runs the
// handler and writes its answer as JSON. The connection threads share the context.
http::Verteiler api_verteiler(std::shared_ptr<Kontext> kontext);

}  // namespace fieldreel
