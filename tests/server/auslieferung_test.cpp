// File delivery over real sockets: ranges, files beyond 4 GiB, cutting off
// running deliveries, and quiet disconnects.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include "testumgebung.hpp"

namespace fieldreel::test {
namespace {

// Each test gets its own server and a ten-byte recording whose digits equal their offsets, so an
// expected body can be read straight off the range.
class Auslieferung : public ::testing::Test {
 protected:
  void SetUp() override {
    videos = server.ordner().orte().get_videos_dir();
    datei_schreiben(videos / "zehn.mp4", "0123456789");
  }
  std::uint16_t port() { return server.port(); }
  ApiServer server;
  fs::path videos;
};

// A null content_range means that the header must be absent, not empty.
struct RangeFall {
  const char* range;
  int status;
  const char* content_range;
  const char* koerper;
};

TEST_F(Auslieferung, RangeFaelle) {
  // An end past the file is clipped: 5-1000 of 10 bytes becomes 5-9. Of several ranges only the
  // first is served. The suffix form -500 and a foreign unit are ignored and give the whole file
  // with 200, while a start at or past the size gives 416.
  const RangeFall faelle[] = {
      {"bytes=0-", 206, "bytes 0-9/10", "0123456789"},
      {"bytes=5-1000", 206, "bytes 5-9/10", "56789"},
      {"bytes=2-4", 206, "bytes 2-4/10", "234"},
      {"bytes=0-1,4-5", 206, "bytes 0-1/10", "01"},
      {"bytes=-500", 200, nullptr, "0123456789"},
      {"items=0-3", 200, nullptr, "0123456789"},
      {"bytes=10-", 416, "bytes */10", ""},
      {"bytes=50-60", 416, "bytes */10", ""},
  };
  for (const auto& fall : faelle) {
    const auto antwort = get(port(), "/Videos/zehn.mp4", std::string("Range: ") + fall.range + "\r\n");
    EXPECT_EQ(antwort.status, fall.status) << fall.range;
    EXPECT_EQ(antwort.koerper, fall.koerper) << fall.range;
    // The length is that of the part sent, for example 5 for bytes 5-9, and 0 for a 416.
    EXPECT_EQ(antwort.wert("content-length"), std::to_string(std::string(fall.koerper).size())) << fall.range;
    if (fall.content_range != nullptr) {
      EXPECT_EQ(antwort.wert("content-range"), fall.content_range) << fall.range;
    } else {
      EXPECT_FALSE(antwort.hat("content-range")) << fall.range;
    }
    if (fall.status != 416) {
      EXPECT_EQ(antwort.wert("accept-ranges"), "bytes");
      EXPECT_EQ(antwort.wert("content-type"), "video/mp4");
      EXPECT_TRUE(antwort.hat("last-modified"));
    }
  }
}

TEST_F(Auslieferung, LastModifiedIstEinHttpDatum) {
  const auto antwort = get(port(), "/Videos/zehn.mp4");
  const std::string datum = antwort.wert("last-modified");
  // The length is asserted first because substr(25) throws on a shorter string and datum[3] needs
  // four characters. The fixed format has 25 characters before " GMT", 29 in all, with a comma
  // after the three-letter weekday.
  ASSERT_EQ(datum.size(), 29u) << datum;
  EXPECT_EQ(datum.substr(25), " GMT");
  EXPECT_EQ(datum[3], ',');
}

TEST_F(Auslieferung, HeadOhneKoerper) {
  const auto antwort = senden(port(), "HEAD /Videos/zehn.mp4 HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
  EXPECT_EQ(antwort.status, 200);
  // HEAD announces the size a GET would deliver, although no body follows.
  EXPECT_EQ(antwort.wert("content-length"), "10");
  EXPECT_TRUE(antwort.koerper.empty());
}

TEST_F(Auslieferung, FehlendeUndUngueltigeDateien) {
  // Names in this folder are 64 lower-case hex digits plus the extension. The same length in upper
  // case, or the valid name below a subfolder, has to answer 404.
  const std::string hex(64, 'c');
  datei_schreiben(server.ordner().orte().get_musik_eigen_dir() / (hex + ".m4a"), "musik");
  // %5C is an encoded backslash and C:x looks like a drive path. Both get the same answer as a
  // file that does not exist, so the reply does not reveal why a name was turned down.
  const std::pair<std::string, int> faelle[] = {
      {"/Videos/fehlt.mp4", 404},
      {"/Videos/a%5Cb.mp4", 404},
      {"/Videos/C:x", 404},
      {"/EigeneMusik/" + hex + ".m4a", 200},
      {"/EigeneMusik/" + std::string(64, 'C') + ".m4a", 404},
      {"/EigeneMusik/x/" + hex + ".m4a", 404},
  };
  for (const auto& [ziel, status] : faelle) {
    const auto antwort = get(port(), ziel);
    EXPECT_EQ(antwort.status, status) << ziel;
    if (status == 404) {
      EXPECT_NE(antwort.koerper.find("File not found"), std::string::npos) << ziel;
    }
  }
  EXPECT_EQ(get(port(), "/EigeneMusik/" + hex + ".m4a").wert("content-type"), "audio/mp4");
}

TEST_F(Auslieferung, DuenneDateiJenseitsVon4GiB) {
  constexpr std::uint64_t GROESSE = 6ULL * 1024 * 1024 * 1024;
  // The offset must survive in 64 bits: cut to 32 bits, 5 GiB would become 1 GiB, and the answer
  // would hold bytes from the wrong place instead of the marker.
  constexpr std::uint64_t STELLE = 5ULL * 1024 * 1024 * 1024;
  duenne_datei(videos / "gross.mp4", GROESSE, STELLE, "MARKE");
  // The end of a range is inclusive, so STELLE + 4 covers exactly the five letters.
  const auto antwort = get(port(), "/Videos/gross.mp4",
                           "Range: bytes=" + std::to_string(STELLE) + "-" + std::to_string(STELLE + 4) + "\r\n");
  EXPECT_EQ(antwort.status, 206);
  EXPECT_EQ(antwort.koerper, "MARKE");
  EXPECT_EQ(antwort.wert("content-range"), "bytes 5368709120-5368709124/6442450944");

  // HEAD checks the large sizes without moving gigabytes through the socket.
  const auto kopf = senden(port(), "HEAD /Videos/gross.mp4 HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n");
  EXPECT_EQ(kopf.wert("content-length"), "6442450944");
  // An open range from 4 GiB leaves 6442450944 - 4294967296 = 2147483648 bytes, one more than a
  // signed 32-bit number can hold.
  const auto bis_ende = senden(port(), "HEAD /Videos/gross.mp4 HTTP/1.0\r\nHost: 127.0.0.1\r\nRange: bytes=4294967296-\r\n\r\n");
  EXPECT_EQ(bis_ende.status, 206);
  EXPECT_EQ(bis_ende.wert("content-length"), "2147483648");
}

// A player that stalls while a recording is deleted: the delivery is cut off at
// once (what the server still had queued is dropped, the player sees a reset),
// the registry empties, and nothing is logged as an error.
TEST_F(Auslieferung, AuslieferungenBeendenSchneidetAb) {
  duenne_datei(videos / "gross.mp4", 3ULL * 1024 * 1024 * 1024, 0, "");
  // Capturing starts before the request, because the access line checked at the end may be written
  // as soon as the answer begins.
  testing::internal::CaptureStderr();
  // The small receive buffer fills quickly once the client stops reading, so the server is stuck
  // in the middle of the file when the delivery is ended.
  const int fd = verbinden(port(), 4096);
  ASSERT_GE(fd, 0);
  ASSERT_TRUE(alles_senden(fd, "GET /Videos/gross.mp4 HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
  // Read past the head into the body, so that the copy is running, then stall.
  char puffer[1024];
  std::string anfang;
  // The loop ends once the blank line and at least one byte after it have arrived. The head alone
  // would not prove that the copy has begun.
  while (anfang.find("\r\n\r\n") == std::string::npos || anfang.size() <= anfang.find("\r\n\r\n") + 4) {
    const ssize_t n = ::recv(fd, puffer, sizeof puffer, 0);
    ASSERT_GT(n, 0);
    anfang.append(puffer, static_cast<std::size_t>(n));
  }
  auto& auslieferungen = server.kern().auslieferungen();
  ASSERT_EQ(auslieferungen.anzahl(), 1u);

  // A different path must end nothing; the return value counts the deliveries that were cut off.
  EXPECT_EQ(auslieferungen.auslieferungen_beenden(videos / "andere.mp4"), 0u);
  EXPECT_EQ(auslieferungen.auslieferungen_beenden(videos / "gross.mp4"), 1u);
  // The client reads what had already reached it (its own small receive
  // buffer), then the end: a reset, or an orderly end when nothing was queued.
  // Bytes the server still held are dropped, not drained into the player.
  std::uint64_t gelesen = 0;
  for (;;) {
    const ssize_t n = ::recv(fd, puffer, sizeof puffer, 0);
    if (n <= 0) {
      EXPECT_TRUE(n == 0 || errno == ECONNRESET) << "errno " << errno;
      break;
    }
    gelesen += static_cast<std::uint64_t>(n);
  }
  ::close(fd);
  // Of 3 GiB less than 1 MiB may still arrive, which leaves room for what was in flight but not
  // for a delivery that ran on.
  EXPECT_LT(gelesen, 1ULL * 1024 * 1024);
  // The connection thread finishes on its own time, so the registry and the log are checked only
  // after this wait.
  EXPECT_TRUE(server.kern().warte_bis_ruhig());
  EXPECT_EQ(auslieferungen.anzahl(), 0u);
  const std::string fehler = testing::internal::GetCapturedStderr();
  EXPECT_NE(fehler.find("\"GET /Videos/gross.mp4 HTTP/1.1\" 200 -"), std::string::npos) << fehler;
  EXPECT_EQ(fehler.find("Fehler"), std::string::npos) << fehler;
}

TEST_F(Auslieferung, AbgebrocheneRangeAnfrageOhneFehlerzeile) {
  // With 1 GiB to send, the client is sure to leave while the copy is still running.
  duenne_datei(videos / "gross.mp4", 1ULL * 1024 * 1024 * 1024, 0, "");
  testing::internal::CaptureStderr();
  for (int runde = 0; runde < 3; ++runde) {
    const int fd = verbinden(port());
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(alles_senden(fd, "GET /Videos/gross.mp4 HTTP/1.1\r\nHost: 127.0.0.1\r\nRange: bytes=1000-\r\n\r\n"));
    char puffer[65536];
    ASSERT_GT(::recv(fd, puffer, sizeof puffer, 0), 0);
    // Rounds 0 and 2 reset the connection and round 1 closes it in order, so both ways of leaving
    // are covered.
    if (runde % 2 == 0) {
      linger sofort{1, 0};  // reset instead of an orderly close
      ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &sofort, sizeof sofort);
    }
    ::close(fd);
  }
  EXPECT_TRUE(server.kern().warte_bis_ruhig());
  EXPECT_EQ(server.kern().auslieferungen().anzahl(), 0u);
  const std::string fehler = testing::internal::GetCapturedStderr();
  std::size_t zeilen = 0;
  // Counting line ends gives the number of log lines. Three requests may leave three lines, so one
  // extra message about a broken connection would fail the test.
  for (std::size_t pos = fehler.find('\n'); pos != std::string::npos; pos = fehler.find('\n', pos + 1)) ++zeilen;
  EXPECT_EQ(zeilen, 3u) << fehler;
  EXPECT_EQ(fehler.find("Fehler"), std::string::npos) << fehler;
  // The next request is answered as usual.
  EXPECT_EQ(get(port(), "/Videos/zehn.mp4").status, 200);
}

}  // namespace
}  // namespace fieldreel::test
