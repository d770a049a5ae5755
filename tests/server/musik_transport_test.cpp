// The raw transport of own music, on a core whose POST route calls it with a
// recording import.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <arpa/inet.h>
#include <mutex>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "server/http/anfrage.hpp"
#include "server/musik_transport.hpp"
#include "testumgebung.hpp"

namespace fieldreel::test {
namespace {

// What the recording import was handed. The server's handler writes it while the test's own thread
// reads it, hence the lock; aufrufe tells an import that never ran from one that got empty data.
struct Empfangen {
  std::mutex lock;  // guards all members
  std::string daten;
  std::optional<std::string> dateiname;
  int aufrufe = 0;
};

class MusikTransport : public ::testing::Test {
 protected:
  MusikTransport() : kern(ordner.orte(), routen(), optionen()) {}
  http::Verteiler routen() {
    http::Verteiler verteiler;
    // The import is a lambda that only stores its arguments, so a test sees exactly what the
    // transport passes on. Its own answer goes back to the client, which makes 200 the sign that
    // the import was reached.
    verteiler.post = [this](http::Anfrage& anfrage) {
      const server::Antwort antwort =
          server::musik_eigen_annehmen(anfrage, [this](std::string daten, std::optional<std::string> name) {
            std::lock_guard<std::mutex> sperre(empfangen.lock);
            empfangen.daten = std::move(daten);
            empfangen.dateiname = std::move(name);
            ++empfangen.aufrufe;
            return server::Antwort{200, {{"ok", true}}};
          });
      anfrage.sende_json(antwort.status, antwort.koerper);
      return true;
    };
    return verteiler;
  }
  static http::HttpOptionen optionen() {
    http::HttpOptionen o;
    // Bounds how long the server waits for a stalled body; the test with a silent sender lasts
    // about this long.
    o.lese_zeitlimit_ms = 1500;
    o.nur_lokaler_host = false;
    return o;
  }
  static std::string post(const std::string& kopf, const std::string& koerper) {
    // Each line in kopf must bring its own CRLF, because the "\r\n" after it is the blank line
    // that ends the head. An empty kopf gives a request without any length.
    return "POST /api/musik/eigen HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/octet-stream\r\n" + kopf +
           "\r\n" + koerper;
  }
  int aufrufe() {
    std::lock_guard<std::mutex> sperre(empfangen.lock);
    return empfangen.aufrufe;
  }
  // The order matters: kern is built last, from ordner, and destroyed first, so the handler that
  // captured this never meets a destroyed empfangen.
  Empfangen empfangen;
  Ordner ordner;
  LaufenderKern kern;
};

TEST_F(MusikTransport, LaengenFehler) {
  struct Fall {
    std::string kopf;
    int status;
    const char* text;
    const char* code;
  };
  // No body bytes are sent here, so each refusal has to come from the head alone. 52428801 is 50 *
  // 1024 * 1024 + 1, the first length above the limit; 1000000000000 does not fit into 32 bits, so
  // a truncated length would show. A missing length counts as empty.
  const Fall faelle[] = {
      {"Content-Length: 0\r\n", 400, "Die Datei ist leer.", "musik_eigen_format"},
      {"", 400, "Die Datei ist leer.", "musik_eigen_format"},
      {"Content-Length: 52428801\r\n", 413, "Die Musikdatei ist größer als 50 MB.", "musik_eigen_gross"},
      {"Content-Length: 1000000000000\r\n", 413, "Die Musikdatei ist größer als 50 MB.", "musik_eigen_gross"},
  };
  for (const auto& fall : faelle) {
    const auto antwort = senden(kern.port(), post(fall.kopf, ""));
    EXPECT_EQ(antwort.status, fall.status) << fall.kopf;
    const auto wert = nlohmann::json::parse(antwort.koerper);
    EXPECT_EQ(wert["error"], fall.text);
    EXPECT_EQ(wert["fehlerCode"], fall.code);
  }
  EXPECT_EQ(aufrufe(), 0);
}

// A connection from the given loopback address (all of 127.0.0.0/8 reaches the server).
int verbinden_von(std::uint32_t quelle, std::uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  // The port stays 0, so the system picks a free one for the client's end.
  sockaddr_in eigene{};
  eigene.sin_family = AF_INET;
  eigene.sin_addr.s_addr = htonl(quelle);
  sockaddr_in ziel{};
  ziel.sin_family = AF_INET;
  ziel.sin_port = htons(port);
  ziel.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The bind has to come before the connect: it fixes the source address that the server sees as
  // its peer. On failure the descriptor is closed here; on success the caller owns it.
  if (::bind(fd, reinterpret_cast<sockaddr*>(&eigene), sizeof eigene) != 0 ||
      ::connect(fd, reinterpret_cast<sockaddr*>(&ziel), sizeof ziel) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// A browser sends its whole upload before it reads the answer. Every refusal
// must therefore let the sender finish (its body is drained after the answer)
// instead of closing on unread data, which resets the connection.
TEST_F(MusikTransport, AblehnungWirdGelesenNachdemDerGanzeKoerperGesendetIst) {
  const std::string koerper(60 * 1024 * 1024, 'x');
  std::string gestueckelt;
  // Each chunk is announced as hex 100000, which is 1 << 20 bytes. The fixed size line is right
  // for all 60 chunks because 60 MiB divides evenly into 1 MiB pieces.
  for (std::size_t i = 0; i < koerper.size(); i += 1 << 20) gestueckelt += "100000\r\n" + koerper.substr(i, 1 << 20) + "\r\n";
  gestueckelt += "0\r\n\r\n";
  struct Fall {
    const char* grund;
    std::uint32_t quelle;
    std::string anfrage;
    int status;
  };
  // The chunked request carries 60 MiB as well but expects 400, not 413: without a Content-Length
  // it is refused as empty. In the last case 0x7f000002 is 127.0.0.2.
  const Fall faelle[] = {
      {"announced above 50 MiB", 0x7f000001, post("Content-Length: " + std::to_string(koerper.size()) + "\r\n", koerper),
       413},
      {"no length (chunked): empty", 0x7f000001, post("Transfer-Encoding: chunked\r\n", gestueckelt), 400},
      {"a peer other than 127.0.0.1", 0x7f000002,
       post("Content-Length: " + std::to_string(koerper.size()) + "\r\n", koerper), 403},
  };
  for (const Fall& fall : faelle) {
    const int fd = verbinden_von(fall.quelle, kern.port());
    ASSERT_GE(fd, 0) << fall.grund;
    // Nothing is read until the whole request is out. If the server closed with data still unread,
    // the reset would make this send fail or lose the answer.
    EXPECT_TRUE(alles_senden(fd, fall.anfrage)) << fall.grund;
    const auto antwort = zerlegen(bis_ende_lesen(fd));
    ::close(fd);
    EXPECT_EQ(antwort.status, fall.status) << fall.grund;
  }
  EXPECT_EQ(aufrufe(), 0);
}

TEST_F(MusikTransport, UnvollstaendigWennDieGegenstelleSchliesst) {
  const int fd = verbinden(kern.port());
  ASSERT_GE(fd, 0);
  // Only 10 of the 1000 announced bytes are sent. Shutting down just the sending side then shows
  // the server the end of the data, while the answer can still be read from the same socket.
  ASSERT_TRUE(alles_senden(fd, post("Content-Length: 1000\r\n", "0123456789")));
  ::shutdown(fd, SHUT_WR);
  const auto antwort = zerlegen(bis_ende_lesen(fd));
  ::close(fd);
  EXPECT_EQ(antwort.status, 400);
  EXPECT_EQ(nlohmann::json::parse(antwort.koerper)["error"], "Die Datei kam nicht vollständig an.");
  EXPECT_EQ(aufrufe(), 0);
}

TEST_F(MusikTransport, UnvollstaendigWennDieGegenstelleStockt) {
  const int fd = verbinden(kern.port());
  ASSERT_GE(fd, 0);
  ASSERT_TRUE(alles_senden(fd, post("Content-Length: 1000\r\n", "0123456789")));
  // Here the sending side stays open, so the server sees no end of data. This read blocks until
  // the 1500 ms read limit makes it give up and answer.
  const auto antwort = zerlegen(bis_ende_lesen(fd));
  ::close(fd);
  EXPECT_EQ(antwort.status, 400);
  EXPECT_EQ(aufrufe(), 0);
}

TEST_F(MusikTransport, DatenUndDateinameGehenAnDenImport) {
  // 3 MiB + 17 bytes leaves a partial last block for any power-of-two buffer above 16 bytes. As 31
  // is odd, i * 31 runs through all 256 byte values, NUL and line ends included, so text handling
  // on the way would change the data.
  std::string daten(3 * 1024 * 1024 + 17, '\0');
  for (std::size_t i = 0; i < daten.size(); ++i) daten[i] = static_cast<char>(i * 31);
  const auto antwort = senden(kern.port(), post("Content-Length: " + std::to_string(daten.size()) +
                                                    "\r\nX-Dateiname: Lied%20eins.mp3\r\n",
                                                daten));
  EXPECT_EQ(antwort.status, 200);
  // The handler stores the data before it sends its answer, so everything is in place once the 200
  // has arrived.
  std::lock_guard<std::mutex> sperre(empfangen.lock);
  EXPECT_EQ(empfangen.aufrufe, 1);
  // Compared inside EXPECT_TRUE so that a failure does not print megabytes of binary data.
  EXPECT_TRUE(empfangen.daten == daten);
  // The name arrives still percent-encoded; the transport hands the header value on as it is.
  EXPECT_EQ(empfangen.dateiname, "Lied%20eins.mp3");
}

TEST_F(MusikTransport, NurVonHier) {
  // Loopback answers on all of 127.0.0.0/8: a client bound to 127.0.0.2 is not "here".
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(fd, 0);
  sockaddr_in eigene{};
  eigene.sin_family = AF_INET;
  eigene.sin_addr.s_addr = htonl(0x7f000002);
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&eigene), sizeof eigene), 0);
  sockaddr_in ziel{};
  ziel.sin_family = AF_INET;
  ziel.sin_port = htons(kern.port());
  ziel.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&ziel), sizeof ziel), 0);
  ASSERT_TRUE(alles_senden(fd, post("Content-Length: 3\r\n", "abc")));
  const auto antwort = zerlegen(bis_ende_lesen(fd));
  ::close(fd);
  EXPECT_EQ(antwort.status, 403);
  EXPECT_EQ(nlohmann::json::parse(antwort.koerper)["error"], "Nur für die eigene Oberfläche.");
  EXPECT_EQ(aufrufe(), 0);
}

TEST_F(MusikTransport, OhneDateinameKopf) {
  const auto antwort = senden(kern.port(), post("Content-Length: 3\r\n", "abc"));
  EXPECT_EQ(antwort.status, 200);
  std::lock_guard<std::mutex> sperre(empfangen.lock);
  // A missing header has to reach the import as nullopt, not as an empty name.
  EXPECT_EQ(empfangen.dateiname, std::nullopt);
  EXPECT_EQ(empfangen.daten, "abc");
}

}  // namespace
}  // namespace fieldreel::test
