/*
 * Talks to a real server over loopback sockets: a request goes out as raw text, the reply is read
 * until the peer closes, and the text is then split into status, headers and body. The fixtures
 * build on this with a temporary folder tree that holds paths, settings and services, and a server
 * on port 0 running over them on its own thread. Stopping has a fixed order, shutdown before join,
 * because the serving thread has to be told to return. Results that other threads bring about are
 * awaited by polling.
 */
#include "testumgebung.hpp"

#include <arpa/inet.h>
#include <chrono>
#include <fcntl.h>
#include <fstream>
#include <netinet/in.h>
#include <random>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include "common/text.hpp"
#include "server/routen.hpp"

namespace fieldreel::test {

Antwort zerlegen(const std::string& roh) {
  Antwort antwort;
  antwort.roh = roh;
  const std::size_t ende = roh.find("\r\n\r\n");
  // Without a blank line the status stays 0 and the headers stay empty; roh still shows what
  // arrived.
  if (ende == std::string::npos) return antwort;
  antwort.koerper = roh.substr(ende + 4);
  const std::string kopf = roh.substr(0, ende);
  std::size_t pos = kopf.find("\r\n");
  const std::string statuszeile = kopf.substr(0, pos);
  // In "HTTP/1.1 200 OK" the code starts at index 9 and takes three characters, so 12 is the
  // shortest usable length.
  if (statuszeile.size() >= 12) antwort.status = std::stoi(statuszeile.substr(9, 3));
  // pos stands on the line break before the next header. The last header has none after it, since
  // kopf was cut at the blank line, so find returns npos, the rest is taken and the loop ends.
  while (pos != std::string::npos) {
    const std::size_t anfang = pos + 2;
    pos = kopf.find("\r\n", anfang);
    const std::string zeile = kopf.substr(anfang, pos == std::string::npos ? std::string::npos : pos - anfang);
    const std::size_t doppelpunkt = zeile.find(':');
    if (doppelpunkt == std::string::npos) continue;
    antwort.kopf[klein(zeile.substr(0, doppelpunkt))] = std::string(trimmen(zeile.substr(doppelpunkt + 1)));
  }
  return antwort;
}

int verbinden(std::uint16_t port, int empfangspuffer_bytes) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (empfangspuffer_bytes > 0) {
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &empfangspuffer_bytes, sizeof empfangspuffer_bytes);
  }
  // Covers sending too; on Linux the send timeout also bounds connect.
  timeval zeit{20, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &zeit, sizeof zeit);
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &zeit, sizeof zeit);
  sockaddr_in adresse{};
  adresse.sin_family = AF_INET;
  adresse.sin_port = htons(port);
  adresse.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&adresse), sizeof adresse) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

bool alles_senden(int fd, const std::string& daten) {
  std::size_t gesendet = 0;
  while (gesendet < daten.size()) {
    // send may take only part of the data, hence the offset. MSG_NOSIGNAL turns a closed peer into
    // an error return instead of a SIGPIPE that would end the test process.
    const ssize_t n = ::send(fd, daten.data() + gesendet, daten.size() - gesendet, MSG_NOSIGNAL);
    if (n <= 0) return false;
    gesendet += static_cast<std::size_t>(n);
  }
  return true;
}

std::string bis_ende_lesen(int fd) {
  std::string ergebnis;
  char puffer[65536];
  for (;;) {
    const ssize_t n = ::recv(fd, puffer, sizeof puffer, 0);
    if (n <= 0) break;
    ergebnis.append(puffer, static_cast<std::size_t>(n));
  }
  return ergebnis;
}

Antwort senden(std::uint16_t port, const std::string& anfrage) {
  const int fd = verbinden(port);
  if (fd < 0) return {};
  // The result is ignored on purpose of reading on: a server may answer and close before it has
  // taken the whole request.
  alles_senden(fd, anfrage);
  std::string roh = bis_ende_lesen(fd);
  ::close(fd);
  return zerlegen(roh);
}

Antwort senden_von(const std::string& quell_adresse, std::uint16_t port, const std::string& anfrage) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return {};
  timeval zeit{20, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &zeit, sizeof zeit);
  sockaddr_in quelle{};
  // The port stays 0, so the system picks a free one and only the address is fixed.
  quelle.sin_family = AF_INET;
  sockaddr_in ziel{};
  ziel.sin_family = AF_INET;
  ziel.sin_port = htons(port);
  ziel.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::inet_pton(AF_INET, quell_adresse.c_str(), &quelle.sin_addr) != 1 ||
      ::bind(fd, reinterpret_cast<sockaddr*>(&quelle), sizeof quelle) != 0 ||
      ::connect(fd, reinterpret_cast<sockaddr*>(&ziel), sizeof ziel) != 0) {
    ::close(fd);
    return {};
  }
  alles_senden(fd, anfrage);
  std::string roh = bis_ende_lesen(fd);
  ::close(fd);
  return zerlegen(roh);
}

Antwort get(std::uint16_t port, const std::string& ziel, const std::string& kopfzeilen) {
  return senden(port, "GET " + ziel + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n" + kopfzeilen +
                          "\r\n");
}

Antwort post_json(std::uint16_t port, const std::string& ziel, const std::string& koerper) {
  return senden(port, "POST " + ziel + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                          "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(koerper.size()) +
                          "\r\n\r\n" + koerper);
}

std::string prozent_kodiert(const std::string& text) {
  static constexpr const char* HEX = "0123456789ABCDEF";
  std::string kodiert;
  // The byte must be unsigned, or UTF-8 bytes could give a negative index into HEX. "ä" is C3 A4
  // and becomes "%C3%A4".
  for (const unsigned char c : text) {
    const bool frei = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                      c == '_' || c == '.' || c == '~';
    if (frei) {
      kodiert += static_cast<char>(c);
    } else {
      kodiert += '%';
      kodiert += HEX[c >> 4];
      kodiert += HEX[c & 15];
    }
  }
  return kodiert;
}

void datei_schreiben(const fs::path& pfad, const std::string& inhalt) {
  fs::create_directories(pfad.parent_path());
  std::ofstream datei(pfad, std::ios::binary);
  datei << inhalt;
}

void duenne_datei(const fs::path& pfad, std::uint64_t groesse_bytes, std::uint64_t offset, const std::string& marke) {
  fs::create_directories(pfad.parent_path());
  const int fd = ::open(pfad.c_str(), O_CREAT | O_TRUNC | O_WRONLY | O_CLOEXEC, 0644);
  if (fd < 0) return;
  // Growing the file by ftruncate leaves a hole that reads as zeros, so a huge size needs hardly
  // any disk space. A mark reaching past groesse_bytes would lengthen the file.
  if (::ftruncate(fd, static_cast<off_t>(groesse_bytes)) == 0 && !marke.empty()) {
    [[maybe_unused]] auto n = ::pwrite(fd, marke.data(), marke.size(), static_cast<off_t>(offset));
  }
  ::close(fd);
}

Ordner::Ordner(server::DienstOptionen optionen) : optionen_(optionen) {
  std::random_device zufall;
  // Process id and random number keep test programs running side by side out of each other's
  // folders.
  wurzel_ = fs::temp_directory_path() / ("fieldreel_server_test_" + std::to_string(::getpid()) + "_" +
                                         std::to_string(zufall()));
  fs::create_directories(wurzel_ / "programm");
  fs::create_directories(wurzel_ / "home");
  fs::create_directories(wurzel_ / "entwicklungsdaten" / "Videos");
  // The order matters: the settings need the path from orte_, and the services are built from
  // both.
  orte_ = std::make_unique<Orte>(wurzel_ / "programm", wurzel_ / "home", Bauart::entwicklung);
  einstellungen_ = std::make_unique<Einstellungen>(orte_->settings_path());
  dienste_ = std::make_unique<server::Dienstbestand>(*orte_, *einstellungen_, optionen_);
}

Ordner::~Ordner() {
  // With an error_code, a failed removal does not throw out of the destructor.
  std::error_code ignoriert;
  fs::remove_all(wurzel_, ignoriert);
}

// The thread starts in the last initializer because it uses kern_ at once; the member order in the
// class must keep faden_ last.
LaufenderKern::LaufenderKern(const Orte& orte, http::Verteiler verteiler, http::HttpOptionen optionen,
                             std::shared_ptr<http::Auslieferungen> auslieferungen)
    : auslieferungen_(std::move(auslieferungen)),
      kern_(orte, auslieferungen_, std::move(verteiler), optionen, "127.0.0.1", 0),
      faden_([this] { kern_.serve_forever(); }) {}

// join covers only the serving thread; the wait covers the connections still counted by kern_,
// which is destroyed next.
LaufenderKern::~LaufenderKern() {
  kern_.shutdown();
  faden_.join();
  warte_bis_ruhig();
}

bool LaufenderKern::warte_bis_ruhig() {
  return warte_auf([this] { return kern_.aktive_verbindungen() == 0; });
}

std::shared_ptr<http::Auslieferungen> neue_auslieferungen() {
  struct Register {
    platform::Belegungen belegungen;
    http::Auslieferungen auslieferungen{belegungen};
  };
  auto beide = std::make_shared<Register>();
  // The pointer leads to the member but shares ownership of the whole Register, so belegungen
  // lives as long as the deliveries built on it.
  return std::shared_ptr<http::Auslieferungen>(beide, &beide->auslieferungen);
}

// Routes and core get the same deliveries object, built on the registry of files in use that
// belongs to the folder's services.
ApiServer::ApiServer(http::HttpOptionen optionen) {
  auto auslieferungen = std::make_shared<http::Auslieferungen>(ordner_.dienste().belegungen);
  auto kontext = std::make_shared<server::Kontext>(server::Kontext{ordner_.dienste(), auslieferungen});
  kern_ = std::make_unique<LaufenderKern>(ordner_.orte(), server::api_verteiler(kontext), optionen, auslieferungen);
}

void GestarteterServer::starten() {
  server_ = server::create_server(ordner_.dienste(), 0);
  faden_ = std::thread([this] { server_->serve_forever(); });
}

void GestarteterServer::neu_starten() {
  anhalten_();
  server_.reset();
  // The old services give up the upload-version queue, as an ended program does.
  (neue_dienste_ ? neue_dienste_->dienste() : ordner_.dienste()).fassungen.anhalten();
  // ordner().dienste() still returns the first set of services after a restart; the new server
  // uses this one.
  neue_dienste_ = std::make_unique<server::Dienstbestand>(ordner_.orte(), ordner_.einstellungen(), ordner_.optionen());
  server_ = server::create_server(neue_dienste_->dienste(), 0);
  faden_ = std::thread([this] { server_->serve_forever(); });
}

// Does nothing before starten(). The join must come before faden_ is reassigned or destroyed,
// since a joinable thread would terminate the program there.
void GestarteterServer::anhalten_() {
  if (!server_) return;
  server_->shutdown();
  if (faden_.joinable()) faden_.join();
}

GestarteterServer::~GestarteterServer() { anhalten_(); }

bool warte_auf(const std::function<bool()>& bedingung, std::chrono::seconds frist) {
  const auto ende = std::chrono::steady_clock::now() + frist;
  while (std::chrono::steady_clock::now() < ende) {
    if (bedingung()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // One last check after the deadline, so even a limit of zero tests the condition once.
  return bedingung();
}

}  // namespace fieldreel::test
