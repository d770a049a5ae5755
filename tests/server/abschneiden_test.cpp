// Cutting off one connection (Auslieferungsziel over SocketStrom) on a real
// loopback TCP pair: a cut before the copy starts ends it at once, a cut drops
// what is still queued for the peer, and a cut after the owner has let go of the
// socket touches nothing.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>

#include "server/http/auslieferungen.hpp"
#include "server/http/socket_strom.hpp"
#include "testumgebung.hpp"

namespace fieldreel::test {
namespace {

// A connected pair: client (the test's end) and the server's end, owned by a
// SocketStrom as on a connection thread.
struct Verbindung {
  explicit Verbindung(int client_empfangspuffer_bytes = 0);
  ~Verbindung() {
    if (client >= 0) ::close(client);
  }
  Verbindung(const Verbindung&) = delete;
  Verbindung& operator=(const Verbindung&) = delete;
  int client = -1;
  std::unique_ptr<http::SocketStrom> strom;
};

Verbindung::Verbindung(int client_empfangspuffer_bytes) {
  const int lauscher = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in adresse{};
  adresse.sin_family = AF_INET;
  adresse.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t laenge = sizeof adresse;
  if (lauscher < 0 || ::bind(lauscher, reinterpret_cast<sockaddr*>(&adresse), sizeof adresse) != 0 ||
      ::listen(lauscher, 1) != 0 || ::getsockname(lauscher, reinterpret_cast<sockaddr*>(&adresse), &laenge) != 0) {
    if (lauscher >= 0) ::close(lauscher);
    return;
  }
  client = verbinden(ntohs(adresse.sin_port), client_empfangspuffer_bytes);
  const int server_fd = ::accept4(lauscher, nullptr, nullptr, SOCK_CLOEXEC);
  ::close(lauscher);
  if (server_fd >= 0) strom = std::make_unique<http::SocketStrom>(server_fd, 5'000, 5'000);
}

// Reads until the end; returns the bytes read and the final errno (0 for EOF).
std::pair<std::uint64_t, int> leer_lesen(int fd) {
  std::uint64_t gelesen = 0;
  char puffer[65536];
  for (;;) {
    const ssize_t n = ::recv(fd, puffer, sizeof puffer, 0);
    if (n == 0) return {gelesen, 0};
    if (n < 0) return {gelesen, errno};
    gelesen += static_cast<std::uint64_t>(n);
  }
}

class Abschneiden : public ::testing::Test {
 protected:
  void SetUp() override {
    datei_schreiben(ordner.wurzel() / "daten.bin", std::string(1024 * 1024, 'x'));
    datei_fd = ::open((ordner.wurzel() / "daten.bin").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(datei_fd, 0);
  }
  void TearDown() override {
    if (datei_fd >= 0) ::close(datei_fd);
  }
  Ordner ordner;
  int datei_fd = -1;
};

TEST_F(Abschneiden, SchnittVorDemKopierenEndetSofort) {
  Verbindung verbindung;
  ASSERT_GE(verbindung.client, 0);
  ASSERT_TRUE(verbindung.strom);
  http::Auslieferungsziel ziel(*verbindung.strom);
  ziel.abschneiden();
  EXPECT_TRUE(ziel.ist_beendet());

  boost::system::error_code fehler;
  const auto gesendet = verbindung.strom->sende_datei(datei_fd, 0, 1024 * 1024, 262144, fehler);
  EXPECT_EQ(gesendet, 0u);
  EXPECT_TRUE(http::ist_trennungsfehler(fehler)) << fehler.message();
  verbindung.strom.reset();
  EXPECT_EQ(leer_lesen(verbindung.client).first, 0u);
}

TEST_F(Abschneiden, SchnittVerwirftWasNochWartet) {
  Verbindung verbindung(4096);
  ASSERT_GE(verbindung.client, 0);
  ASSERT_TRUE(verbindung.strom);
  // Fill the send buffer of a peer that does not read (a paused player).
  const std::string block(65536, 'y');
  std::uint64_t gesendet = 0;
  for (int runde = 0; runde < 10'000; ++runde) {
    const ssize_t n = ::send(verbindung.strom->fd(), block.data(), block.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n <= 0) break;
    gesendet += static_cast<std::uint64_t>(n);
  }
  ASSERT_GT(gesendet, 0u);

  http::Auslieferungsziel ziel(*verbindung.strom);
  ziel.abschneiden();
  ziel.socket_schliesst();
  verbindung.strom.reset();  // the owner closes

  const auto [gelesen, fehlernummer] = leer_lesen(verbindung.client);
  EXPECT_EQ(fehlernummer, ECONNRESET);
  EXPECT_LT(gelesen, gesendet);
}

TEST_F(Abschneiden, SchnittNachDemSchliessenBeruehrtNichts) {
  Verbindung verbindung;
  ASSERT_GE(verbindung.client, 0);
  ASSERT_TRUE(verbindung.strom);
  http::Auslieferungsziel ziel(*verbindung.strom);
  ziel.socket_schliesst();
  ziel.abschneiden();
  EXPECT_TRUE(ziel.ist_beendet());

  // The socket is still whole: the owner finishes its answer as usual.
  boost::system::error_code fehler;
  const auto gesendet = verbindung.strom->sende_datei(datei_fd, 0, 1000, 262144, fehler);
  EXPECT_FALSE(fehler) << fehler.message();
  EXPECT_EQ(gesendet, 1000u);
  verbindung.strom.reset();
  EXPECT_EQ(leer_lesen(verbindung.client), (std::pair<std::uint64_t, int>{1000u, 0}));
}

// The key of an open file is the key the deletion computes from any path of
// the same file, links resolved.
TEST_F(Abschneiden, SchluesselEinerOffenenDatei) {
  const fs::path echt = ordner.wurzel() / "echt";
  datei_schreiben(echt / "a.mp4", "x");
  fs::create_directory_symlink(echt, ordner.wurzel() / "verweis");
  const fs::path ueber_verweis = ordner.wurzel() / "verweis" / "a.mp4";
  const int fd = ::open(ueber_verweis.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  const std::string schluessel = http::Auslieferungen::schluessel_offen(fd, ueber_verweis);
  EXPECT_EQ(schluessel, http::Auslieferungen::schluessel(echt / "a.mp4"));
  EXPECT_EQ(schluessel, http::Auslieferungen::schluessel(ueber_verweis));
  // Deleted while open: the key still names the path the deletion used.
  fs::remove(echt / "a.mp4");
  EXPECT_EQ(http::Auslieferungen::schluessel_offen(fd, echt / "a.mp4"), http::Auslieferungen::schluessel(echt / "a.mp4"));
  ::close(fd);
}

}  // namespace
}  // namespace fieldreel::test
