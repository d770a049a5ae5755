#include "shell/pruefung.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace fieldreel::shell {
namespace {

using namespace std::chrono_literals;

// How the fake listener treats an accepted connection.
enum class Verhalten { antworten, schweigen };

// A listener on 127.0.0.1 with a free port that serves each connection on its
// own thread: it reads the request head, then sends `antwort` and closes
// (antworten; with offen_lassen the connection stays open after the answer), or
// never answers (schweigen). Records every request head.
class Fakedienst {
 public:
  Fakedienst(Verhalten verhalten, std::string antwort = {}, bool offen_lassen = false)
      : verhalten_(verhalten), antwort_(std::move(antwort)), offen_lassen_(offen_lassen) {
    lauscher_ = ::socket(AF_INET, SOCK_STREAM, 0);
    int ja = 1;
    ::setsockopt(lauscher_, SOL_SOCKET, SO_REUSEADDR, &ja, sizeof ja);
    sockaddr_in adresse{};
    adresse.sin_family = AF_INET;
    adresse.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(lauscher_, reinterpret_cast<sockaddr*>(&adresse), sizeof adresse) != 0) std::abort();
    socklen_t laenge = sizeof adresse;
    ::getsockname(lauscher_, reinterpret_cast<sockaddr*>(&adresse), &laenge);
    port_ = ntohs(adresse.sin_port);
    ::listen(lauscher_, 16);
    annehmer_ = std::thread([this] { annehmen_(); });
  }
  ~Fakedienst() { schliessen(); }

  // Stops listening at once: later connects are refused. Safe inside nach_verbindung.
  void lauschen_beenden() {
    if (ist_lauscher_zu_.exchange(true)) return;
    ::shutdown(lauscher_, SHUT_RDWR);
    ::close(lauscher_);
  }

  // Stops listening and ends every connection.
  void schliessen() {
    lauschen_beenden();
    if (ist_beendet_.exchange(true)) return;
    annehmer_.join();
    for (auto& t : verbindungen_) t.join();
  }

  std::uint16_t port() const { return port_; }
  int anzahl_verbindungen() const { return anzahl_.load(); }
  std::vector<std::string> anfragen() {
    std::lock_guard<std::mutex> sperre(lock_);
    return anfragen_;
  }
  // Called after each accepted connection (e.g. to close after n connections).
  std::function<void(int anzahl)> nach_verbindung;

 private:
  void annehmen_() {
    while (!ist_lauscher_zu_) {
      const int sock = ::accept(lauscher_, nullptr, nullptr);
      if (sock < 0) return;
      const int anzahl = ++anzahl_;
      verbindungen_.emplace_back([this, sock] { bedienen_(sock); });
      if (nach_verbindung) nach_verbindung(anzahl);
    }
  }

  void bedienen_(int sock) {
    std::string kopf;
    char puffer[4096];
    while (kopf.find("\r\n\r\n") == std::string::npos && warten_(sock)) {
      const ssize_t n = ::recv(sock, puffer, sizeof puffer, 0);
      if (n <= 0) break;
      kopf.append(puffer, static_cast<std::size_t>(n));
    }
    {
      std::lock_guard<std::mutex> sperre(lock_);
      anfragen_.push_back(kopf);
    }
    if (verhalten_ == Verhalten::antworten) {
      std::size_t gesendet = 0;
      while (gesendet < antwort_.size()) {
        const ssize_t n = ::send(sock, antwort_.data() + gesendet, antwort_.size() - gesendet, MSG_NOSIGNAL);
        if (n <= 0) break;
        gesendet += static_cast<std::size_t>(n);
      }
    }
    if (verhalten_ == Verhalten::schweigen || offen_lassen_) {
      // Hold the connection until the peer closes it or the test ends.
      while (warten_(sock) && ::recv(sock, puffer, sizeof puffer, 0) > 0) {
      }
    }
    ::close(sock);
  }

  // Waits for data in slices so that the end of the test is noticed.
  bool warten_(int sock) {
    pollfd p{sock, POLLIN, 0};
    while (!ist_beendet_) {
      if (::poll(&p, 1, 50) > 0) return true;
    }
    return false;
  }

  Verhalten verhalten_;
  std::string antwort_;
  bool offen_lassen_;
  int lauscher_ = -1;
  std::uint16_t port_ = 0;
  std::atomic<bool> ist_beendet_{false};
  std::atomic<bool> ist_lauscher_zu_{false};
  std::atomic<int> anzahl_{0};
  std::thread annehmer_;
  std::vector<std::thread> verbindungen_;
  std::mutex lock_;  // guards anfragen_
  std::vector<std::string> anfragen_;
};

// A port on which nobody listens (bound once, then released).
std::uint16_t freier_port() {
  Fakedienst kurz(Verhalten::antworten);
  const std::uint16_t port = kurz.port();
  kurz.schliessen();
  return port;
}

std::string antwort_200(const std::string& koerper) {
  return "HTTP/1.0 200 OK\r\nContent-Type: application/json\r\n\r\n" + koerper;
}

struct Fall {
  const char* name;
  std::string antwort;
  std::optional<std::string> version;  // expected; none = busy, but no Fieldreel
};

TEST(PortBelegt, WertetDieAntwortAus) {
  const std::vector<Fall> faelle = {
      {"mit Version", antwort_200(R"({"version":"2.6.1","frozen":false})"), "2.6.1"},
      {"ohne Version", antwort_200(R"({"frozen":true})"), ""},
      {"leere Version", antwort_200(R"({"version":""})"), ""},
      {"Version null", antwort_200(R"({"version":null})"), ""},
      {"Version als Zahl", antwort_200(R"({"version":3})"), "3"},
      {"Statuszeile ohne Grund", "HTTP/1.1 200\r\n\r\n{\"version\":\"1.0\"}", "1.0"},
      {"Status 404", "HTTP/1.0 404 Not Found\r\nContent-Type: text/html\r\n\r\n<h1>404</h1>", std::nullopt},
      {"Status 2000", "HTTP/1.0 2000 OK\r\n\r\n{\"version\":\"1.0\"}", std::nullopt},
      {"kein HTTP", "SSH-2.0-OpenSSH_9.2\r\n", std::nullopt},
      {"Koerper kein JSON", antwort_200("<html>Fieldreel</html>"), std::nullopt},
      {"Koerper ein Feld", antwort_200(R"(["version"])"), std::nullopt},
      {"Kopf ohne Ende", "HTTP/1.0 200 OK\r\nContent-Type: application/json\r\n", std::nullopt},
      {"gar keine Antwort", "", std::nullopt},
  };
  for (const auto& fall : faelle) {
    SCOPED_TRACE(fall.name);
    Fakedienst dienst(Verhalten::antworten, fall.antwort);
    const Portbelegung ergebnis = port_belegt(dienst.port());
    EXPECT_TRUE(ergebnis.ist_belegt);
    EXPECT_EQ(ergebnis.version, fall.version);
  }
}

TEST(PortBelegt, SendetGenauDieAnfrage) {
  Fakedienst dienst(Verhalten::antworten, antwort_200(R"({"version":"1"})"));
  port_belegt(dienst.port());
  const auto anfragen = dienst.anfragen();
  ASSERT_EQ(anfragen.size(), 1u);
  EXPECT_EQ(anfragen[0], "GET /api/version HTTP/1.0\r\nHost: 127.0.0.1:" + std::to_string(dienst.port()) +
                             "\r\nSec-Fetch-Site: same-origin\r\n\r\n");
}

TEST(PortBelegt, FreierPortIstFrei) {
  const Portbelegung ergebnis = port_belegt(freier_port());
  EXPECT_FALSE(ergebnis.ist_belegt);
  EXPECT_FALSE(ergebnis.version.has_value());
}

TEST(PortBelegt, SchweigenderDienstIstFremd) {
  Fakedienst dienst(Verhalten::schweigen);
  const Portbelegung ergebnis = port_belegt(dienst.port());
  EXPECT_TRUE(ergebnis.ist_belegt);
  EXPECT_FALSE(ergebnis.version.has_value());
  EXPECT_EQ(dienst.anzahl_verbindungen(), 1);
}

// The peer keeps the connection open after more than the answer limit: reading
// must stop at the limit instead of waiting for the read time-out (which would
// make the answer count as foreign).
TEST(PortBelegt, HoertNachDerAntwortgrenzeAufZuLesen) {
  const std::string antwort =
      antwort_200(R"({"version":"9.9"})" + std::string(PRUEF_ANTWORT_GRENZE_BYTES + 1000, ' '));
  Fakedienst dienst(Verhalten::antworten, antwort, /*offen_lassen=*/true);
  const Portbelegung ergebnis = port_belegt(dienst.port());
  EXPECT_TRUE(ergebnis.ist_belegt);
  EXPECT_EQ(ergebnis.version, std::optional<std::string>("9.9"));
}

TEST(Texte, LaeuftBereitsMitUndOhneVersion) {
  const std::vector<std::pair<std::optional<std::string>, std::string>> faelle = {
      {std::string("2.6.1"), "Fieldreel läuft bereits (Version 2.6.1)."},
      {std::string(""), "Fieldreel läuft bereits."},
      {std::nullopt, "Fieldreel läuft bereits."},
  };
  for (const auto& [version, erste_zeile] : faelle) {
    const std::string text = laeuft_bereits_text(version);
    EXPECT_EQ(text.substr(0, text.find("\n\n")), erste_zeile);
    EXPECT_EQ(text.find("{version}"), std::string::npos);
    // The whole rest: no paragraph about a store edition, which Linux does not have.
    EXPECT_EQ(text.substr(text.find("\n\n")),
              "\n\nBitte das geöffnete Fenster benutzen – es kann hinter anderen Fenstern, minimiert "
              "oder auf dem zweiten Bildschirm liegen.");
    EXPECT_EQ(text.find("\n\n\n"), std::string::npos);
  }
}

TEST(Texte, PortBelegtNenntDenPort) {
  EXPECT_EQ(port_belegt_text(8000),
            "Fieldreel kann nicht starten: Ein anderes Programm benutzt auf diesem Rechner die Verbindung "
            "127.0.0.1:8000, die Fieldreel braucht.\n\nBitte das andere Programm beenden oder den Rechner neu "
            "starten.");
}

// Collects what start_pruefen shows.
struct Gezeigt {
  std::vector<std::string> texte;
  Zeigen zeigen() {
    return [this](const std::string& text) { texte.push_back(text); };
  }
};

TEST(StartPruefen, LaufendesFieldreelNachVierVersuchen) {
  Fakedienst dienst(Verhalten::antworten, antwort_200(R"({"version":"0.1.0"})"));
  Gezeigt gezeigt;
  EXPECT_FALSE(start_pruefen(dienst.port(), gezeigt.zeigen(), PRUEF_VERSUCHE, 10ms));
  EXPECT_EQ(dienst.anzahl_verbindungen(), 4);
  ASSERT_EQ(gezeigt.texte.size(), 1u);
  EXPECT_EQ(gezeigt.texte[0], laeuft_bereits_text(std::string("0.1.0")));
}

TEST(StartPruefen, FremdesProgrammZeigtPortBelegt) {
  const std::vector<std::pair<const char*, Verhalten>> faelle = {
      {"HTTP/1.0 404 Not Found\r\n\r\n", Verhalten::antworten},
      {"", Verhalten::schweigen},
  };
  for (const auto& [antwort, verhalten] : faelle) {
    Fakedienst dienst(verhalten, antwort);
    Gezeigt gezeigt;
    EXPECT_FALSE(start_pruefen(dienst.port(), gezeigt.zeigen(), 2, 10ms));
    EXPECT_EQ(dienst.anzahl_verbindungen(), 2);
    ASSERT_EQ(gezeigt.texte.size(), 1u);
    EXPECT_EQ(gezeigt.texte[0], port_belegt_text(dienst.port()));
  }
}

TEST(StartPruefen, FreierPortOhneMeldung) {
  Gezeigt gezeigt;
  EXPECT_TRUE(start_pruefen(freier_port(), gezeigt.zeigen(), PRUEF_VERSUCHE, 10ms));
  EXPECT_TRUE(gezeigt.texte.empty());
}

// The old instance ends during the probes: start-up goes on at the next probe.
TEST(StartPruefen, PortWirdWaehrendDerVersucheFrei) {
  Fakedienst dienst(Verhalten::antworten, antwort_200(R"({"version":"0.1.0"})"));
  dienst.nach_verbindung = [&](int anzahl) {
    if (anzahl == 2) dienst.lauschen_beenden();
  };
  Gezeigt gezeigt;
  EXPECT_TRUE(start_pruefen(dienst.port(), gezeigt.zeigen(), PRUEF_VERSUCHE, 10ms));
  EXPECT_TRUE(gezeigt.texte.empty());
  EXPECT_EQ(dienst.anzahl_verbindungen(), 2);
}

}  // namespace
}  // namespace fieldreel::shell
