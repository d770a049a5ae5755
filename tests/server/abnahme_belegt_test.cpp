// Files in use over HTTP against the server that create_server builds: a
// recording that a player streams is released by cutting the stream and then
// goes into the trash; a highlight video being streamed is refused and its
// stream goes on; a recording that a render reads is neither deleted nor
// renamed, and the render ends done.

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <future>
#include <string>

#include <nlohmann/json.hpp>

#include "highlight_auftraege.hpp"
#include "loeschen_anfragen.hpp"
#include "platform/prozess.hpp"

namespace fieldreel::test {
namespace {

using nlohmann::json;

// Far more than curl fetches at 200 kB/s while the test runs.
constexpr std::uint64_t GROSS_BYTES = 64ULL * 1024 * 1024;

std::uint64_t groesse(const fs::path& pfad) {
  std::error_code fehler;
  const auto bytes = fs::file_size(pfad, fehler);
  return fehler ? 0 : bytes;
}

TEST(AbnahmeBelegt, GestreamteAufnahmeWirdAbgeschnittenUndGeloescht) {
  GestarteterServer server;
  const fs::path videos = server.ordner().orte().get_videos_dir();
  duenne_datei(videos / "Lang.mp4", GROSS_BYTES, 0, "");
  server.starten();
  const std::uint16_t port = server.port();

  const fs::path empfangen = server.ordner().wurzel() / "empfangen.bin";
  auto curl = std::async(std::launch::async, [&] {
    platform::ProzessAuftrag auftrag;
    auftrag.argumente = {"curl", "-s", "--limit-rate", "200k", "-o", empfangen.string(),
                         "http://127.0.0.1:" + std::to_string(port) + "/Videos/Lang.mp4"};
    auftrag.zeitlimit = std::chrono::minutes(2);
    return platform::prozess_ausfuehren(auftrag);
  });
  ASSERT_TRUE(warte_auf([&] { return groesse(empfangen) > 0; })) << "curl never received a byte";

  const Antwort antwort = loeschen(port, VIDEOS_LOESCHEN, "Videos/Lang.mp4");
  EXPECT_EQ(antwort.status, 200) << antwort.koerper;
  EXPECT_EQ(als_json(antwort), json({{"ok", true}, {"papierkorb", true}}));
  EXPECT_FALSE(fs::exists(videos / "Lang.mp4"));
  EXPECT_EQ(im_papierkorb(server.ordner().orte()), (std::set<std::string>{"Lang.mp4"}));

  const platform::ProzessErgebnis ergebnis = curl.get();
  EXPECT_EQ(ergebnis.ende, platform::ProzessEnde::beendet);
  EXPECT_NE(ergebnis.exit_code, 0) << "curl's transfer was cut";
  EXPECT_LT(groesse(empfangen), GROSS_BYTES);
}

TEST(AbnahmeBelegt, GestreamtesHighlightBleibtUndWirdNichtAbgeschnitten) {
  GestarteterServer server;
  const fs::path highlights = server.ordner().orte().get_highlights_dir();
  constexpr std::uint64_t BYTES = 16ULL * 1024 * 1024;
  duenne_datei(highlights / "Clip.mp4", BYTES, 0, "");
  server.starten();
  const std::uint16_t port = server.port();

  // A player that has the head and stalls, its small window full.
  const int fd = verbinden(port, 4096);
  ASSERT_GE(fd, 0);
  ASSERT_TRUE(alles_senden(fd, "GET /Highlights/Clip.mp4 HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n"));
  std::string gelesen;
  char puffer[65536];
  while (gelesen.find("\r\n\r\n") == std::string::npos) {
    const ssize_t n = ::recv(fd, puffer, sizeof puffer, 0);
    ASSERT_GT(n, 0);
    gelesen.append(puffer, static_cast<std::size_t>(n));
  }

  const Antwort antwort = loeschen(port, HIGHLIGHTS_LOESCHEN, "Highlights/Clip.mp4", true);
  EXPECT_EQ(antwort.status, 423) << antwort.koerper;
  EXPECT_EQ(als_json(antwort), json({{"error", IN_BENUTZUNG}}));
  EXPECT_TRUE(fs::exists(highlights / "Clip.mp4"));

  for (;;) {
    const ssize_t n = ::recv(fd, puffer, sizeof puffer, 0);
    if (n <= 0) {
      EXPECT_EQ(n, 0) << "errno " << errno;
      break;
    }
    gelesen.append(puffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  EXPECT_EQ(gelesen.size() - (gelesen.find("\r\n\r\n") + 4), BYTES) << "the whole video arrived";
}

TEST(AbnahmeBelegt, AufnahmeEinesLaufendenRendersBleibt) {
  // One cut at a time, so that the render outlasts the deletes whatever the machine.
  GestarteterServer server(server::DienstOptionen{.schnitt_parallel = 1});
  const fs::path videos = server.ordner().orte().get_videos_dir();
  mp4_machen(videos / "Lang.mp4", "testsrc2=size=320x180:rate=25:duration=25", "sine=duration=25");
  server.starten();
  const std::uint16_t port = server.port();

  // Sixty sections, one ffmpeg run after the other: the render outlasts the
  // two deletes' eight tries.
  const std::string id = einreichen(port, einzelbild_anfrage("Lang.mp4", 60));
  ASSERT_FALSE(id.empty());
  ASSERT_TRUE(warten_auf_status(port, id, "running"));

  for (const json& endgueltig : {json(false), json(true)}) {
    const Antwort antwort = loeschen(port, VIDEOS_LOESCHEN, "Videos/Lang.mp4", endgueltig);
    EXPECT_EQ(antwort.status, 423) << endgueltig << ": " << antwort.koerper;
    EXPECT_EQ(als_json(antwort), json({{"error", IN_BENUTZUNG}}));
  }
  const Antwort umbenannt =
      post_json(port, "/api/videos/rename", json{{"file", "Videos/Lang.mp4"}, {"newName", "Neu"}}.dump());
  EXPECT_EQ(umbenannt.status, 423) << umbenannt.koerper;
  EXPECT_EQ(als_json(umbenannt), json({{"error", IN_BENUTZUNG}}));
  EXPECT_EQ(ordner_inhalt(videos), (std::set<std::string>{"Lang.mp4"}));

  const Verlauf verlauf = verfolgen(port, id);
  EXPECT_EQ(verlauf.ende["status"], "done") << verlauf.ende.dump();
  EXPECT_TRUE(fs::is_regular_file(videos / "Lang.mp4"));
  EXPECT_TRUE(im_papierkorb(server.ordner().orte()).empty());

  // The render has ended and let go: now the recording can be renamed.
  const Antwort danach =
      post_json(port, "/api/videos/rename", json{{"file", "Videos/Lang.mp4"}, {"newName", "Neu"}}.dump());
  EXPECT_EQ(danach.status, 200) << danach.koerper;
}

}  // namespace
}  // namespace fieldreel::test
