#pragma once
// The HTTP core of every server of the program: threads of an accept loop take
// connections from the listening socket themselves and serve each one on the
// thread that took it (no hand-over), one HTTP/1.0 request per connection; the
// thread that takes a connection while no other is left waiting starts the next
// (Verbindungsfaeden), so a connection never waits for a thread, and threads no
// longer needed end after an idle while. It applies
// the origin rules (when the server is local-only), hands GET and POST to the
// routes given as a Verteiler and delivers files for everything the routes leave.
//
// A failure of one request never stops the server: the connection thread catches
// everything, logs unexpected failures to the error output (disconnects and
// time-outs quietly), and closes the connection.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "common/orte.hpp"

namespace fieldreel::http {

class Anfrage;
class Auslieferungen;

struct HttpOptionen {
  // GET and HEAD first run the origin rule, POST its own rules (the local server);
  // false for a server meant for other devices (the cast server).
  bool nur_lokaler_host = true;
  // Idle limit of every read, and the whole request head's deadline.
  int lese_zeitlimit_ms = 60'000;
  // Idle limit of every write (a paused player stops reading for a while).
  int sende_zeitlimit_ms = 300'000;
};

// What a POST route expects: a JSON object (content type application/json), a
// JSON body that its handler reads itself with a limit of its own (the same
// content type), a raw body (application/octet-stream), or no body (no content
// type required).
enum class Koerperart { json, json_selbst, roh, keiner };

// The routes of a server. get and post return true when they have answered the
// request; false lets the core go on (file delivery for GET, 404 for POST).
// post_koerper names the body a POST path takes, so that the origin rules can
// check its content type before any route runs; the core itself knows no path.
// Empty functions route nothing, and without post_koerper every POST path takes
// JSON. Called on connection threads, concurrently.
struct Verteiler {
  std::function<bool(Anfrage&)> get;
  std::function<bool(Anfrage&)> post;
  std::function<Koerperart(std::string_view pfad)> post_koerper;
};

class HttpKern {
 public:
  // Binds host:port with address reuse and listens. Throws std::system_error
  // when that fails. orte must outlive every
  // connection thread (start-up owns it for the process's life); the registry and
  // the Verteiler are shared with the connection threads.
  HttpKern(const Orte& orte, std::shared_ptr<Auslieferungen> auslieferungen, Verteiler verteiler, HttpOptionen optionen,
           const std::string& host, std::uint16_t port);
  ~HttpKern();
  HttpKern(const HttpKern&) = delete;
  HttpKern& operator=(const HttpKern&) = delete;

  // Accepts until shutdown(); returns at once when shutdown() came first. The
  // accepting itself runs on the loop's threads; this thread only waits.
  void serve_forever();
  // Stops accepting (the port is closed) and waits until serve_forever has
  // returned; does not wait for connections being served. Thread-safe, idempotent.
  void shutdown();
  std::uint16_t port() const;
  // Connection threads still running (they end on their own).
  std::size_t aktive_verbindungen() const;

  struct Zustand;  // shared with the connection threads; defined in the .cpp

 private:
  std::shared_ptr<Zustand> zustand_;
};

}  // namespace fieldreel::http
