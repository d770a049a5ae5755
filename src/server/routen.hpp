#pragma once
// The route table of the local server's API: every GET and POST route in one
// table, in the order in which they are tested. A route's handler is a plain
// function of what it needs (the JSON body, the query parameters, the services),
// wrapped by route<&funktion> (routen_adapter.hpp), so that the handlers of every
// subsystem stand in the table without glue of their own.

#include <nlohmann/json.hpp>

#include <memory>
#include <span>
#include <string_view>

#include "server/antwort.hpp"
#include "server/http/abfrage.hpp"
#include "server/http/http_kern.hpp"

namespace fieldreel::http {
class Anfrage;
}

namespace fieldreel::server {

enum class Methode { get, post };

// What a POST route expects: a JSON object (read and checked before the
// handler runs; 400 UNGUELTIGES_JSON otherwise), a JSON body or a raw body that
// the handler reads itself, or no body (dropped by the handler when it does not need it).
// The core's origin rules ask the table for it (Verteiler::post_koerper).
using Koerperart = http::Koerperart;

// Everything one call of a route may hand to its handler. Lives for the call.
struct RoutenAufruf {
  // The request; never null on a connection (tests of handlers that do not ask
  // for it may pass null).
  http::Anfrage* anfrage;
  Kontext& kontext;
  // The body object of a JSON route; null for every other route.
  const nlohmann::json& koerper;
  // The query's parameters (empty for a target without query).
  const http::Abfrageparameter& parameter;
  // The <id> of a route of an <id> family (the path between its two parts);
  // empty for an exact route.
  std::string_view id = {};
};

// The <id> of the route called, as a handler parameter (routen_adapter.hpp).
struct RoutenId {
  std::string_view wert;
};

using Handler = RoutenAntwort (*)(RoutenAufruf& aufruf);

struct Route {
  Methode methode;
  // Exact path; for an <id> family the text before the id.
  std::string_view pfad;
  // For an <id> family the text after the id (matched by prefix and suffix, the
  // id may be empty); empty for an exact route.
  std::string_view endung;
  Koerperart koerper;
  // Null for a route whose handler is still to come: the origin rules already
  // treat its body by its kind, and a call ends in 404 like an unknown route.
  Handler handler;
};

// The table, in test order.
std::span<const Route> routen();

// The first route of tabelle for the method and path (without query), or nullptr.
const Route* route_finden(std::span<const Route> tabelle, Methode methode, std::string_view pfad);
inline const Route* route_finden(Methode methode, std::string_view pfad) {
  return route_finden(routen(), methode, pfad);
}

// The body a POST path takes by tabelle: its route's kind, json for a path
// without a route. A family matches here only with an id of one or more
// characters other than "/" (stricter than dispatch), so that an exemption
// from the content-type rule never reaches a path such as "/api/transfers//cancel".
Koerperart post_koerperart(std::span<const Route> tabelle, std::string_view pfad);
// Whether a POST to the path must carry the JSON content type (the API's table).
inline bool post_braucht_json(std::string_view pfad) {
  const Koerperart art = post_koerperart(routen(), pfad);
  return art == Koerperart::json || art == Koerperart::json_selbst;
}

// A table as the core's Verteiler: finds the route, reads and checks a JSON body,
// runs the handler and writes its answer (antwort_senden), and names each POST
// path's body (post_koerperart). tabelle must outlive the server (the API's
// table is static). The connection threads share the context.
http::Verteiler verteiler(std::span<const Route> tabelle, std::shared_ptr<Kontext> kontext);
// The API's own table.
inline http::Verteiler api_verteiler(std::shared_ptr<Kontext> kontext) {
  return verteiler(routen(), std::move(kontext));
}

}  // namespace fieldreel::server
