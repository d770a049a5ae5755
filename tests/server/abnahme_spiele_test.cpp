// Highlight videos over several recordings as the interface orders them, over
// HTTP against the server that create_server builds: the games form posted to
// /api/highlights, the job followed until it ends, the finished video counted
// frame- and sample-exact; recordings that cannot be joined fail the job with
// their own code and leave nothing behind.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "ffmpeg/quellen_probe.hpp"
#include "highlight_auftraege.hpp"
#include "render_medien.hpp"
#include "testumgebung.hpp"

namespace fieldreel::test {
namespace {

using nlohmann::json;

json tor(double von, double bis) { return marker("tor", von, bis, {{"team", "home"}}); }

// One game per recording, each with one goal scene 1.0–2.0 s and its title.
json spiele_anfrage(const std::vector<std::string>& namen, const char* zwischentitel) {
  json spiele = json::array();
  for (const std::string& name : namen) {
    spiele.push_back({{"titel", {{"oben", "Spiel " + name}, {"unten", "Saison"}}},
                      {"dateien", json::array({{{"src", name}, {"markers", json::array({tor(1.0, 2.0)})}}})}});
  }
  return json{{"umfang", "wettbewerb"},
              {"zwischentitel", zwischentitel},
              {"settings", {{"showLogos", false}}},
              {"spiele", std::move(spiele)}};
}

TEST(AbnahmeSpiele, TiteltafelnUeberZweiAufnahmen) {
  GestarteterServer server;
  const fs::path videos = server.ordner().orte().get_videos_dir();
  const fs::path highlights = server.ordner().orte().get_highlights_dir();
  for (const char* name : {"Hin.mp4", "Rueck.mp4"}) {
    mp4_machen(videos / name, "testsrc2=size=320x180:rate=25:duration=4", "sine=frequency=440:sample_rate=48000:duration=4");
  }
  server.starten();
  const std::string id = einreichen(server.port(), spiele_anfrage({"Hin.mp4", "Rueck.mp4"}, "titeltafel"));
  ASSERT_FALSE(id.empty());
  const Verlauf verlauf = verfolgen(server.port(), id);
  const fs::path video = pruefe_fertigen_job(verlauf, highlights);

  ffmpeg::ProbeCache cache;
  std::int64_t szenen = 0;
  for (const char* name : {"Hin.mp4", "Rueck.mp4"}) {
    const json einzeln{{"markers", json::array({tor(1.0, 2.0)})}};
    szenen += testhilfe::bilder_summe(testhilfe::erwartete_szenen(einzeln, videos / name, cache));
  }
  testhilfe::pruefe_video(video, szenen + 2 * 50, szenen::Bruch(25));
}

TEST(AbnahmeSpiele, UnpassendeOderVerschwundeneAufnahmen) {
  GestarteterServer server;
  const fs::path videos = server.ordner().orte().get_videos_dir();
  const fs::path highlights = server.ordner().orte().get_highlights_dir();
  mp4_machen(videos / "Breit.mp4", "color=c=gray:s=1920x1080:r=5:d=3", "");
  mp4_machen(videos / "Schmal.mp4", "color=c=gray:s=1440x1080:r=5:d=3", "");
  mp4_machen(videos / "Weg.mp4", "testsrc2=size=320x180:rate=25:duration=3", "");
  mp4_machen(videos / "Lang.mp4", "testsrc2=size=320x180:rate=25:duration=20", "");
  server.starten();
  const std::uint16_t port = server.port();

  const std::string uneinheitlich = einreichen(port, spiele_anfrage({"Breit.mp4", "Schmal.mp4"}, "einblendung"));
  const Verlauf abgelehnt = verfolgen(port, uneinheitlich);
  EXPECT_EQ(abgelehnt.ende["status"], "error");
  EXPECT_EQ(abgelehnt.ende["fehlerCode"], "quellen_uneinheitlich") << abgelehnt.ende.dump();
  EXPECT_EQ(abgelehnt.ende["error"], "Seitenverhaeltnis 1440x1080 passt nicht zu 1920x1080");

  // A job of many sections keeps the worker busy while the recording of the
  // next, already accepted job is deleted.
  const std::string vorher = einreichen(port, einzelbild_anfrage("Lang.mp4", 40));
  const std::string spaeter = einreichen(port, spiele_anfrage({"Breit.mp4", "Weg.mp4"}, "ohne"));
  ASSERT_FALSE(spaeter.empty());
  fs::remove(videos / "Weg.mp4");
  EXPECT_EQ(verfolgen(port, vorher).ende["status"], "done");
  const Verlauf verschwunden = verfolgen(port, spaeter);
  EXPECT_EQ(verschwunden.ende["status"], "error");
  EXPECT_EQ(verschwunden.ende["fehlerCode"], "quelle_fehlt") << verschwunden.ende.dump();
  EXPECT_EQ(verschwunden.ende["error"], "Video nicht gefunden: Weg.mp4");
  EXPECT_FALSE(hat_arbeitsnamen(highlights));
}

}  // namespace
}  // namespace fieldreel::test
