#pragma once
// The local server as start-up sees it: create it (binding happens here), run
// its serve loop on a thread, stop it. Everything below (connections, file
// delivery, origin rules, routes) is behind this header.

#include <cstdint>
#include <memory>
#include <string>

#include "common/einstellungen.hpp"
#include "common/orte.hpp"

namespace fieldreel {

inline constexpr std::uint16_t PORT = 8000;

// The services the routes need. Start-up owns them; the server keeps references.
// Grows as subsystems land (job queues, caches, ...).
struct Dienste {
  const Orte& orte;
  Einstellungen& einstellungen;
};

// Serves HTTP/1.0 on its bound address, one thread per connection.
class Server {
 public:
  virtual ~Server() = default;
  // Runs the accept loop on the calling thread until shutdown() is called.
  virtual void serve_forever() = 0;
  // Stops the accept loop and waits until serve_forever has returned. Does not
  // wait for connection threads. Thread-safe; may be called more than once.
  virtual void shutdown() = 0;
  // The bound port (useful when created with port 0).
  virtual std::uint16_t port() const = 0;
};

// Runs the start-up clean-ups that exist, then binds host:port with address reuse.
// Throws std::system_error when binding fails. port 0 picks a free port (tests).
std::unique_ptr<Server> create_server(Dienste& dienste, std::uint16_t port = PORT,
                                      const std::string& host = "127.0.0.1");

}  // namespace fieldreel
