// Accepting connections: the threads of the server take connections themselves,
// every connection is answered at once however many others are stuck in a
// transfer, and stopping the server closes its port while threads wait in accept.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <vector>

#include "testumgebung.hpp"

namespace fieldreel::test {
namespace {

constexpr int GESTOCKTE_VERBINDUNGEN = 64;
constexpr std::uint64_t GROSSE_DATEI_BYTES = 1ULL * 1024 * 1024 * 1024;
constexpr const char* GROSSE_ANFRAGE = "GET /Videos/gross.mp4 HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n";

// Reads until the answer's head is complete; the head, or empty when the
// connection ended or the client's read timed out first.
std::string kopf_lesen(int fd) {
  std::string gelesen;
  char puffer[512];
  while (gelesen.find("\r\n\r\n") == std::string::npos) {
    const ssize_t n = ::recv(fd, puffer, sizeof puffer, 0);
    if (n <= 0) return {};
    gelesen.append(puffer, static_cast<std::size_t>(n));
  }
  return gelesen.substr(0, gelesen.find("\r\n\r\n"));
}

// Players that stop reading hold their connection's thread in the transfer.
// Each of them still gets its answer, and a further request is answered while
// all of them stall: no connection waits for a thread to come free.
TEST(Annahme, VieleGestockteVerbindungenWerdenAlleSofortBedient) {
  ApiServer server;
  duenne_datei(server.ordner().orte().get_videos_dir() / "gross.mp4", GROSSE_DATEI_BYTES, 0, "");
  datei_schreiben(server.ordner().orte().get_videos_dir() / "klein.mp4", "klein");

  std::vector<int> verbindungen;
  for (int i = 0; i < GESTOCKTE_VERBINDUNGEN; ++i) {
    const int fd = verbinden(server.port(), 4096);
    ASSERT_GE(fd, 0) << i;
    verbindungen.push_back(fd);
    ASSERT_TRUE(alles_senden(fd, GROSSE_ANFRAGE)) << i;
  }
  // All requests are out before any answer is read: each thread of the server
  // fills its socket and blocks until the player reads.
  for (std::size_t i = 0; i < verbindungen.size(); ++i) {
    ASSERT_TRUE(kopf_lesen(verbindungen[i]).starts_with("HTTP/1.0 200")) << "Verbindung " << i;
  }
  EXPECT_GE(server.kern().kern().aktive_verbindungen(), static_cast<std::size_t>(GESTOCKTE_VERBINDUNGEN));

  const auto weitere = get(server.port(), "/Videos/klein.mp4");
  EXPECT_EQ(weitere.status, 200);
  EXPECT_EQ(weitere.koerper, "klein");

  for (int fd : verbindungen) ::close(fd);
  EXPECT_TRUE(server.kern().warte_bis_ruhig());
  EXPECT_EQ(get(server.port(), "/Videos/klein.mp4").koerper, "klein");
}

// shutdown() with several threads waiting in accept and one connection still
// streaming: it returns, the port takes no connection any more, and the
// streaming connection goes on to its end.
TEST(Annahme, ShutdownSchliesstDenPortBeiWartendenFaeden) {
  Ordner ordner;
  duenne_datei(ordner.orte().get_videos_dir() / "gross.mp4", GROSSE_DATEI_BYTES, 0, "");
  http::HttpKern kern(ordner.orte(), std::make_shared<http::Auslieferungen>(ordner.dienste().belegungen), {}, {}, "127.0.0.1", 0);
  std::thread faden([&] { kern.serve_forever(); });
  const std::uint16_t port = kern.port();

  // Parallel connections leave several threads in the accept loop once they end.
  std::vector<int> verbindungen;
  for (int i = 0; i < 8; ++i) {
    const int fd = verbinden(port, 4096);
    ASSERT_GE(fd, 0) << i;
    ASSERT_TRUE(alles_senden(fd, GROSSE_ANFRAGE)) << i;
    verbindungen.push_back(fd);
  }
  for (int fd : verbindungen) ASSERT_TRUE(kopf_lesen(fd).starts_with("HTTP/1.0 200"));
  const int stroemend = verbindungen.back();
  verbindungen.pop_back();
  for (int fd : verbindungen) ::close(fd);
  ASSERT_TRUE(warte_auf([&] { return kern.aktive_verbindungen() == 1; }));

  kern.shutdown();
  faden.join();
  EXPECT_LT(verbinden(port), 0);

  // The stream still delivers; the client ends it.
  char puffer[65536];
  std::uint64_t gelesen = 0;
  while (gelesen < 4 * sizeof puffer) {
    const ssize_t n = ::recv(stroemend, puffer, sizeof puffer, 0);
    ASSERT_GT(n, 0);
    gelesen += static_cast<std::uint64_t>(n);
  }
  ::close(stroemend);
  EXPECT_TRUE(warte_auf([&] { return kern.aktive_verbindungen() == 0; }));
}

}  // namespace
}  // namespace fieldreel::test
