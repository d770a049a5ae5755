#pragma once
// Test fixtures for the server: a program folder and data folders in a fresh
// temporary folder, a server on a free port serving on its own thread, and a
// small raw-socket client.

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <functional>
#include <thread>

#include "common/einstellungen.hpp"
#include "common/orte.hpp"
#include "server/antwort.hpp"
#include "server/http/auslieferungen.hpp"
#include "server/http/http_kern.hpp"
#include "server/server.hpp"

namespace fieldreel::test {

namespace fs = std::filesystem;

// A parsed answer. roh holds everything the server sent.
struct Antwort {
  int status = 0;
  std::map<std::string, std::string> kopf;  // names in lower case
  std::string koerper;
  std::string roh;
  bool hat(const std::string& name) const { return kopf.count(name) > 0; }
  std::string wert(const std::string& name) const {
    auto it = kopf.find(name);
    return it == kopf.end() ? std::string() : it->second;
  }
};

Antwort zerlegen(const std::string& roh);

// Connects to 127.0.0.1:port; returns the socket or -1. Client reads time out
// after 20 s so that a broken server fails the test instead of hanging it.
// empfangspuffer_bytes > 0 sets SO_RCVBUF before connecting, so that the
// window the server sees is small from the first byte on (a stalled player).
int verbinden(std::uint16_t port, int empfangspuffer_bytes = 0);
bool alles_senden(int fd, const std::string& daten);
// Reads until the peer closes (or a read fails).
std::string bis_ende_lesen(int fd);
// Sends the raw request and returns the parsed answer.
Antwort senden(std::uint16_t port, const std::string& anfrage);
// The same from a client socket bound to quell_adresse (such as "127.0.0.2":
// another peer on the loopback network); an empty answer when binding fails.
Antwort senden_von(const std::string& quell_adresse, std::uint16_t port, const std::string& anfrage);
// A GET with Host 127.0.0.1:<port> and extra header lines (each ending in \r\n).
Antwort get(std::uint16_t port, const std::string& ziel, const std::string& kopfzeilen = "");
// A POST of a JSON body as the interface sends it (Host 127.0.0.1:<port>,
// Content-Type application/json, Content-Length).
Antwort post_json(std::uint16_t port, const std::string& ziel, const std::string& koerper);

// Every byte but letters, digits and "-_.~" as %XX, for query values and paths.
std::string prozent_kodiert(const std::string& text);

void datei_schreiben(const fs::path& pfad, const std::string& inhalt);
// A sparse file of groesse_bytes with marke written at offset.
void duenne_datei(const fs::path& pfad, std::uint64_t groesse_bytes, std::uint64_t offset, const std::string& marke);

// Folders of one test: wurzel/programm (the program folder with interface files),
// wurzel/home, wurzel/entwicklungsdaten/Videos.
class Ordner {
 public:
  explicit Ordner(server::DienstOptionen optionen = {});
  ~Ordner();
  const fs::path& wurzel() const { return wurzel_; }
  fs::path programm() const { return wurzel_ / "programm"; }
  Orte& orte() { return *orte_; }
  Einstellungen& einstellungen() { return *einstellungen_; }
  server::Dienste& dienste() { return dienste_->dienste(); }
  const server::DienstOptionen& optionen() const { return optionen_; }

 private:
  server::DienstOptionen optionen_;
  fs::path wurzel_;
  std::unique_ptr<Orte> orte_;
  std::unique_ptr<Einstellungen> einstellungen_;
  std::unique_ptr<server::Dienstbestand> dienste_;
};

// A deliveries registry of its own, with its own registry of files in use (for
// a core tested without the services of start-up).
std::shared_ptr<http::Auslieferungen> neue_auslieferungen();

// An HTTP core on a free port, serving on its own thread. The destructor stops it
// and waits until every connection thread has ended.
class LaufenderKern {
 public:
  LaufenderKern(const Orte& orte, http::Verteiler verteiler, http::HttpOptionen optionen = {},
                std::shared_ptr<http::Auslieferungen> auslieferungen = neue_auslieferungen());
  ~LaufenderKern();
  std::uint16_t port() const { return kern_.port(); }
  http::HttpKern& kern() { return kern_; }
  http::Auslieferungen& auslieferungen() { return *auslieferungen_; }
  const std::shared_ptr<http::Auslieferungen>& auslieferungen_ptr() { return auslieferungen_; }
  // Waits (up to 20 s) until no connection thread runs; false on time-out.
  bool warte_bis_ruhig();

 private:
  std::shared_ptr<http::Auslieferungen> auslieferungen_;
  http::HttpKern kern_;
  std::thread faden_;
};

// The local server's stack (routes of the API, local-only) on a free port.
class ApiServer {
 public:
  explicit ApiServer(http::HttpOptionen optionen = {});
  Ordner& ordner() { return ordner_; }
  LaufenderKern& kern() { return *kern_; }
  std::uint16_t port() const { return kern_->port(); }

 private:
  Ordner ordner_;
  std::unique_ptr<LaufenderKern> kern_;
};

// The local server as start-up makes it: create_server (its start-up clean-ups
// and the highlight worker) on a free port, serving on its own thread. Files the
// clean-ups should see go into ordner() before starten(). The destructor stops
// the server, then the services (a running render is aborted).
class GestarteterServer {
 public:
  explicit GestarteterServer(server::DienstOptionen optionen = {}) : ordner_(optionen) {}
  ~GestarteterServer();
  void starten();
  // A restart of the program on the same folders: the server stops, and a new
  // server with fresh services (empty job table) is created on another port.
  void neu_starten();
  Ordner& ordner() { return ordner_; }
  std::uint16_t port() const { return server_->port(); }

 private:
  void anhalten_();

  Ordner ordner_;
  std::unique_ptr<server::Dienstbestand> neue_dienste_;  // the services after a restart
  std::unique_ptr<server::Server> server_;
  std::thread faden_;
};

// Waits up to `frist` (20 s unless given) for the condition; false when it
// never held. Work that encodes video at low priority gets a longer limit:
// on a loaded two-core machine it may take minutes.
bool warte_auf(const std::function<bool()>& bedingung, std::chrono::seconds frist = std::chrono::seconds(20));

}  // namespace fieldreel::test
