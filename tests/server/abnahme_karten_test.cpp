// Sponsor cards as the interface orders them, over HTTP against the server
// that create_server builds: the logo lies in the data root's sponsor folder
// as the sponsor cache leaves it, the request names it, and the finished video
// is exactly the cards' frames longer, with sound of exactly that length, and
// names the sponsors in its clip note.

#include <gtest/gtest.h>

#include <fstream>

#include <nlohmann/json.hpp>

#include "ffmpeg/quellen_probe.hpp"
#include "highlight_auftraege.hpp"
#include "render_medien.hpp"
#include "testumgebung.hpp"

namespace fieldreel::test {
namespace {

using nlohmann::json;

constexpr const char* UUID_A = "0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d";
constexpr const char* UUID_B = "1b2c3d4e-5f6a-4b7c-8d9e-0f1a2b3c4d5e";

TEST(AbnahmeKarten, SponsorVorspannUndAbspannImZusammenschnitt) {
  GestarteterServer server;
  const Orte& orte = server.ordner().orte();
  const fs::path videos = orte.get_videos_dir();
  const fs::path highlights = orte.get_highlights_dir();
  mp4_machen(videos / "Spiel.mp4", "testsrc2=size=320x180:rate=25:duration=4",
             "sine=frequency=440:sample_rate=48000:duration=4", {"-g", "25"});
  const fs::path logo = orte.get_sponsoren_dir() / (std::string(UUID_A) + ".png");
  testhilfe::medien_erzeugen({"-f", "lavfi", "-i", "color=c=yellow:s=120x60", "-frames:v", "1", logo.string()});
  server.starten();

  const json anfrage{{"src", "Videos/Spiel.mp4"},
                     {"settings", {{"showLogos", false}}},
                     {"markers", json::array({marker("chance", 1.0, 2.0), marker("chance", 2.6, 3.2)})},
                     {"sponsor",
                      {{"vorspann", {{"id", UUID_A}, {"name", "Bäckerei Müller"}, {"textzeile", "Frisch"}, {"logo", logo.string()}}},
                       {"abspann", {{"id", UUID_B}, {"name", "Förderverein"}}}}}};
  const std::string id = einreichen(server.port(), anfrage);
  ASSERT_FALSE(id.empty());
  const Verlauf verlauf = verfolgen(server.port(), id);
  const fs::path video = pruefe_fertigen_job(verlauf, highlights);
  ASSERT_TRUE(fs::is_regular_file(video));

  ffmpeg::ProbeCache cache;
  const szenen::SzenenObjekt szenen = testhilfe::erwartete_szenen(anfrage, videos / "Spiel.mp4", cache);
  // 63 frames of intro and 75 of outro at 25 fps, with 126000 and 144000 samples.
  testhilfe::pruefe_video(video, testhilfe::bilder_summe(szenen) + 63 + 75, szenen::Bruch(25));
  const json vermerk = json::parse(std::ifstream(video.string() + ".lizenz.json"));
  EXPECT_EQ(vermerk.value("sponsor_ids", json()), (json{UUID_A, UUID_B})) << vermerk.dump();
}

}  // namespace
}  // namespace fieldreel::test
