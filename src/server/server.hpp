#pragma once
// The local server as start-up sees it: create it (binding happens here), run
// its serve loop on a thread, stop it. Everything below (connections, file
// delivery, origin rules, routes) is behind this header.

#include <cstdint>
#include <memory>
#include <string>

#include "common/einstellungen.hpp"
#include "common/orte.hpp"
#include "ffmpeg/quellen_probe.hpp"
#include "jobs/fassungen_warteschlange.hpp"
#include "jobs/highlight_warteschlange.hpp"
#include "library/abruf_optionen.hpp"
#include "library/vorschau_cache.hpp"
#include "music/eigene_musik.hpp"
#include "music/musik_laden.hpp"
#include "platform/belegungen.hpp"
#include "render/arbeitsordner.hpp"
#include "render/schnitt_pool.hpp"

namespace fieldreel::server {

inline constexpr std::uint16_t PORT = 8000;

// The services the routes need. Start-up owns them; the server keeps references.
struct Dienste {
  const Orte& orte;
  Einstellungen& einstellungen;
  ffmpeg::ProbeCache& proben;
  library::VorschauCache& vorschau;
  jobs::HighlightWarteschlange& highlights;
  jobs::FassungenWarteschlange& fassungen;
  // The files in use of this process (deliveries and jobs hold them).
  platform::Belegungen& belegungen;
  // The own-music folder and its import lock.
  musik::EigeneMusikLager& eigene_musik;
  // How images from addresses and the photo and logo downloads reach out.
  const library::AbrufOptionen& abruf;
};

// What start-up may choose of the services; the defaults are the program's.
struct DienstOptionen {
  int schnitt_parallel = render::SCHNITTE_NACH_MASCHINE;  // sections a render cuts at once
  musik::LadeOptionen laden;  // how library music is fetched (tests point it at a store of their own)
  library::AbrufOptionen abruf;  // tests only: their CA, resolver and store
};

// Owns the services that start-up builds for the server, in the order in which
// they depend on each other. Must outlive the server and its worker threads.
class Dienstbestand {
 public:
  Dienstbestand(const Orte& orte, Einstellungen& einstellungen, DienstOptionen optionen = {});
  Dienstbestand(const Dienstbestand&) = delete;
  Dienstbestand& operator=(const Dienstbestand&) = delete;

  Dienste& dienste() { return dienste_; }

  // The orderly end of what the services run: every child process is ended and
  // the working folders of renders still running are removed (a failed
  // render's folder stays for diagnosis). A running upload version is stopped
  // first, so that it waits again at the next start instead of failing. Call
  // after the server has stopped.
  void beenden();

 private:
  platform::Belegungen belegungen_;
  ffmpeg::ProbeCache proben_;
  render::Arbeitsordner arbeitsordner_;
  library::VorschauCache vorschau_;
  jobs::HighlightWarteschlange highlights_;
  jobs::FassungenWarteschlange fassungen_;  // asks highlights_ whether a render runs
  musik::EigeneMusikLager eigene_musik_;
  const library::AbrufOptionen abruf_;
  Dienste dienste_;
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

// Runs the start-up clean-ups (stale working files, orphaned previews, render
// leftovers, working folders of ended processes, stray settings temporaries,
// photos and logos unused for 30 days: a failure of these two is logged),
// loads the upload-version queue (a failure is logged), starts the highlight
// worker and then the upload-version worker, then binds host:port with address
// reuse. Throws std::system_error when binding fails, and whatever the first two
// clean-ups throw (a data root that cannot be created). port 0 picks a free port.
std::unique_ptr<Server> create_server(Dienste& dienste, std::uint16_t port = PORT,
                                      const std::string& host = "127.0.0.1");

}  // namespace fieldreel::server
