// Highlight videos with library music, as the user makes them: the request goes
// to the server that create_server builds, the track comes from the stand-in
// object store over HTTPS, and the recording is 1080p at 25 fps with its frame
// number drawn in and two referee whistles at known times (ziel "takt",
// ducking "stark"). The job list shows the preload and the music pass; the
// finished video is checked from its pictures and its sound alone.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

#include <nlohmann/json.hpp>

#include "common/host_endung.hpp"
#include "falscher_speicher.hpp"
#include "highlight_auftraege.hpp"
#include "music/musik_quelle.hpp"
#include "musik_ergebnis.hpp"
#include "musik_medien.hpp"

namespace fieldreel::test {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

constexpr const char* TRACK_ID = "6f1e2d3c-4b5a-4978-8695-a4b3c2d1e0f9";
constexpr const char* SPUR_PFAD = "/raster.m4a";

// The grid track as the stand-in store serves it.
const musik::test::RasterMusik& spur() { return musik::test::raster_musik(30.0); }

// The request's music object for that track: on the beat, ducking "stark".
json raster_musik_json() {
  return json{{"trackId", TRACK_ID},
              {"quelle", musik::quelle_json(test_quelle(SPUR_PFAD, spur().bytes))},
              {"analyse", spur().analyse},
              {"credit", {{"credit_text", "Musik: Raster von Test"}, {"aenderungshinweis", "gekuerzt"}}},
              {"sync", {{"ziel", "takt"}, {"spielraum", "normal"}}},
              {"ducking", "stark"},
              {"original", "leise"}};
}

// A started server whose music comes from `speicher` (serving the track as
// `art` says), with the 1080p test recording Spiel.mp4 in its video folder.
std::unique_ptr<GestarteterServer> speicher_server(FalscherSpeicher& speicher, SpeicherAntwort::Art art) {
  speicher.antworten(SPUR_PFAD, {SpeicherAntwort{200, spur().bytes, {}, art, 0}});
  server::DienstOptionen optionen;
  optionen.laden = speicher.lade_optionen();
  auto server = std::make_unique<GestarteterServer>(optionen);
  server->ordner().einstellungen().save_settings(json{{EINSTELLUNG_HOST_ENDUNG, STORE_ENDUNG}});
  musik::test::spiel_aufnahme_machen(server->ordner().orte().get_videos_dir() / "Spiel.mp4", 1920, 1080);
  server->starten();
  return server;
}

json spiel_anfrage(const json& musik) {
  json anfrage{{"src", "Videos/Spiel.mp4"},
               {"settings", {{"showLogos", false}, {"showScore", false}, {"showClock", false}, {"showTitel", false}}},
               {"markers", musik::test::spiel_marker()}};
  if (!musik.is_null()) anfrage["musik"] = musik;
  return anfrage;
}

// Polls the job list (bounded, so a broken worker fails instead of hanging)
// until the job shows the hint; gives its record, or null.
json warten_auf_hinweis(std::uint16_t port, const std::string& id, const std::string& hinweis) {
  const auto grenze = std::chrono::steady_clock::now() + 2min;
  while (std::chrono::steady_clock::now() < grenze) {
    const std::optional<json> job = job_suchen(liste(port), id);
    if (job && (*job)["hinweisCode"] == hinweis) return *job;
    std::this_thread::sleep_for(5ms);
  }
  return nullptr;
}

TEST(AbnahmeMusikRender, BibliotheksmusikAusDemSpeicherUnterEinemHdSpiel) {
  FalscherSpeicher speicher;
  const std::unique_ptr<GestarteterServer> server_zeiger = speicher_server(speicher, SpeicherAntwort::Art::zurueckhalten);
  GestarteterServer& server = *server_zeiger;
  const fs::path highlights = server.ordner().orte().get_highlights_dir();
  const std::uint16_t port = server.port();

  // A render without music holds the worker, so the music job waits in the
  // queue while its track loads.
  const std::string vorher = einreichen(port, spiel_anfrage(nullptr));
  ASSERT_TRUE(warten_auf_status(port, vorher, "running"));
  const json musik = raster_musik_json();
  const std::string id = einreichen(port, spiel_anfrage(musik));
  ASSERT_FALSE(id.empty());
  const json laedt = warten_auf_hinweis(port, id, "musik_laedt");
  EXPECT_EQ(laedt.value("status", ""), "queued") << laedt;
  speicher.loslassen();
  const json bereit = warten_auf_hinweis(port, id, "musik_bereit");
  EXPECT_EQ(bereit.value("status", ""), "queued") << "the render without music still runs: " << bereit;

  const Verlauf verlauf = verfolgen(port, id, 5ms);
  const std::vector<std::string> hinweise{"musik_bereit", "musik_laedt", "schnitte_takt", "rendern",
                                          "ton_mischen", "naht_pruefen"};
  const fs::path video = pruefe_fertigen_job(verlauf, highlights, hinweise);
  EXPECT_TRUE(ist_teilfolge({"musik_bereit", "schnitte_takt", "rendern", "ton_mischen", "naht_pruefen"},
                            verlauf.hinweise))
      << json(verlauf.hinweise).dump();

  const json& ende = verlauf.ende;
  ASSERT_TRUE(ende["plan"].is_object()) << ende;
  musik::test::pruefe_musik_video(video, ende["plan"]["treffer"], TRACK_ID, "Musik: Raster von Test\ngekuerzt");
  EXPECT_EQ(ende["musik"]["track_id"], TRACK_ID) << ende;
  EXPECT_EQ(ende["musik"]["credit_text"], "Musik: Raster von Test") << ende;
  EXPECT_EQ(ende["plan"]["ausrichtung"], "takt") << ende;
  EXPECT_EQ(ende["plan"]["anker"]["art"], "tor") << ende;

  EXPECT_EQ(speicher.anfragen(SPUR_PFAD).size(), 1u) << "one download";
  EXPECT_EQ(liste(port).dump().find("geheim"), std::string::npos) << "the job list shows the signature";
}

// Library music from the stand-in store under a game given in the games form:
// the music pass reads the match sound along the virtual axis, so the cuts
// fall on the beat and the music ducks under the whistles, as in the file form.
TEST(AbnahmeMusikRender, MusikUeberDieSpieleForm) {
  FalscherSpeicher speicher;
  const std::unique_ptr<GestarteterServer> server = speicher_server(speicher, SpeicherAntwort::Art::ganz);
  const json anfrage{
      {"umfang", "spiel"},
      {"settings", {{"showLogos", false}, {"showScore", false}, {"showClock", false}, {"showTitel", false}}},
      {"spiele", json::array({{{"dateien", json::array({{{"src", "Spiel.mp4"}, {"markers", musik::test::spiel_marker()}}})}}})},
      {"musik", raster_musik_json()}};
  const std::string id = einreichen(server->port(), anfrage);
  ASSERT_FALSE(id.empty());
  const Verlauf verlauf = verfolgen(server->port(), id);
  const fs::path video = pruefe_fertigen_job(
      verlauf, server->ordner().orte().get_highlights_dir(),
      {"musik_bereit", "musik_laedt", "schnitte_takt", "rendern", "ton_mischen", "naht_pruefen"});
  ASSERT_TRUE(verlauf.ende["plan"].is_object()) << verlauf.ende;
  musik::test::pruefe_musik_video(video, verlauf.ende["plan"]["treffer"], TRACK_ID, "Musik: Raster von Test\ngekuerzt");
  EXPECT_EQ(verlauf.ende["plan"]["ausrichtung"], "takt") << verlauf.ende;
}

}  // namespace
}  // namespace fieldreel::test
