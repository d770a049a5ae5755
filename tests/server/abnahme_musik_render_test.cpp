// Highlight videos with library music, as the user makes them: the request goes
// to the server that create_server builds, the track comes from the stand-in
// object store over HTTPS, and the recording is 1080p (small where two games
// share it) at 25 fps with its frame number drawn in and two referee whistles
// at known times (ziel "takt", ducking "stark"). The job list shows the preload and the music pass; the
// finished video is checked from its pictures and its sound alone.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <thread>
#include <utility>

#include <nlohmann/json.hpp>

#include "common/host_endung.hpp"
#include "falscher_speicher.hpp"
#include "highlight_auftraege.hpp"
#include "music/musik_quelle.hpp"
#include "musik_ergebnis.hpp"
#include "musik_medien.hpp"
#include "render_medien.hpp"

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

// The test recording at a size, under each of its names.
struct Aufnahmen {
  std::vector<std::string> namen;
  int breite = 0;
  int hoehe = 0;
};
const Aufnahmen HD_SPIEL{{"Spiel.mp4"}, 1920, 1080};

// A started server whose music comes from `speicher` (serving the track as
// `art` says), with the test recordings in its video folder.
std::unique_ptr<GestarteterServer> speicher_server(FalscherSpeicher& speicher, SpeicherAntwort::Art art,
                                                   const Aufnahmen& aufnahmen = HD_SPIEL) {
  speicher.antworten(SPUR_PFAD, {SpeicherAntwort{200, spur().bytes, {}, art, 0}});
  server::DienstOptionen optionen;
  optionen.laden = speicher.lade_optionen();
  auto server = std::make_unique<GestarteterServer>(optionen);
  server->ordner().einstellungen().save_settings(json{{EINSTELLUNG_HOST_ENDUNG, STORE_ENDUNG}});
  for (const std::string& name : aufnahmen.namen) {
    musik::test::spiel_aufnahme_machen(server->ordner().orte().get_videos_dir() / name, aufnahmen.breite,
                                       aufnahmen.hoehe);
  }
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

// Posts a request with music and follows its job to the end: a finished job
// through the hints of the music pass, and its video.
std::pair<Verlauf, fs::path> musik_job(GestarteterServer& server, const json& anfrage) {
  const std::string id = einreichen(server.port(), anfrage);
  EXPECT_FALSE(id.empty());
  Verlauf verlauf = verfolgen(server.port(), id);
  fs::path video = pruefe_fertigen_job(verlauf, server.ordner().orte().get_highlights_dir(),
                                       {"musik_bereit", "musik_laedt", "schnitte_takt", "rendern", "ton_mischen",
                                        "naht_pruefen"});
  return {std::move(verlauf), std::move(video)};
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
  const auto [verlauf, video] = musik_job(*server, anfrage);
  ASSERT_TRUE(verlauf.ende["plan"].is_object()) << verlauf.ende;
  musik::test::pruefe_musik_video(video, verlauf.ende["plan"]["treffer"], TRACK_ID, "Musik: Raster von Test\ngekuerzt");
  EXPECT_EQ(verlauf.ende["plan"]["ausrichtung"], "takt") << verlauf.ende;
}

// Title cards between two games with library music: each card stays a fixed
// section at its own place and of its own length, every cut falls on the beat
// (the card borders too), the cards carry none of the match sound while the
// music plays on over them, and the sound runs as long as the picture.
TEST(AbnahmeMusikRender, TiteltafelnMitMusikUeberZweiSpiele) {
  FalscherSpeicher speicher;
  const std::unique_ptr<GestarteterServer> server =
      speicher_server(speicher, SpeicherAntwort::Art::ganz, {{"Hin.mp4", "Rueck.mp4"}, 320, 180});
  json spiele = json::array();
  for (const char* name : {"Hin.mp4", "Rueck.mp4"}) {
    json tor = musik::test::spiel_marker().at(1);
    tor["clipStart"] = 12.1;  // off the beat: the plan must move the scene borders, never the cards
    spiele.push_back({{"titel", {{"oben", std::string("Spiel ") + name}, {"unten", "Saison"}}},
                      {"dateien", json::array({{{"src", name}, {"markers", json::array({tor})}}})}});
  }
  const json anfrage{{"umfang", "wettbewerb"},
                     {"zwischentitel", "titeltafel"},
                     {"settings", {{"showLogos", false}, {"showScore", false}, {"showClock", false}}},
                     {"spiele", spiele},
                     {"musik", raster_musik_json()}};
  const auto [verlauf, video] = musik_job(*server, anfrage);
  const json& plan = verlauf.ende["plan"];
  ASSERT_TRUE(plan.is_object()) << verlauf.ende;
  EXPECT_EQ(plan["ausrichtung"], "takt") << plan;

  // The cards are black in the box row, so the number reads 0 on their frames
  // (the scenes never reach the recording's frame 0): two runs of exactly 50
  // frames, the first game's card opening the video, the second between the
  // games. The cuts are the scene borders and the card borders.
  const std::vector<std::int64_t> nummern = musik::test::bildnummern(video);
  const auto bilder = static_cast<std::int64_t>(nummern.size());
  testhilfe::pruefe_video(video, bilder, szenen::Bruch(25));
  std::vector<std::int64_t> karten_ausgabe;  // output frame of each card's start
  std::vector<std::int64_t> karten_laenge;
  std::vector<std::int64_t> schnitte;
  for (std::int64_t k = 0; k < bilder; ++k) {
    const std::size_t i = static_cast<std::size_t>(k);
    const bool karte = nummern[i] == 0;
    const bool karte_davor = k > 0 && nummern[i - 1] == 0;
    if (karte && !karte_davor) {
      karten_ausgabe.push_back(k);
      karten_laenge.push_back(0);
    }
    if (karte) ++karten_laenge.back();
    if (k > 0 && nummern[i] != nummern[i - 1] + 1 && !(karte && karte_davor)) schnitte.push_back(k);
  }
  ASSERT_EQ(karten_ausgabe.size(), 2u) << json(nummern).dump();
  EXPECT_EQ(karten_ausgabe.front(), 0) << "the first game's card opens the video";
  EXPECT_EQ(karten_laenge, (std::vector<std::int64_t>{50, 50})) << "each card keeps its 2 s";
  EXPECT_GT(karten_ausgabe.back(), 50) << "a scene of the first game before the second card";
  EXPECT_LT(karten_ausgabe.back() + 50, bilder) << "a scene of the second game after it";
  const json& treffer = plan["treffer"];
  EXPECT_EQ(treffer.value("downbeat", -1) + treffer.value("beat", -1) + treffer.value("keins", -1),
            static_cast<int>(schnitte.size()))
      << treffer;
  const std::vector<float> x = musik::test::ton(video);
  const auto bei_pfiff = [&](double t_s) {
    const auto von = static_cast<std::int64_t>(std::floor((t_s - 0.3) * musik::test::SPIEL_FPS));
    const auto bis = static_cast<std::int64_t>(std::ceil((t_s + 0.3) * musik::test::SPIEL_FPS));
    for (std::int64_t k = std::max<std::int64_t>(0, von); k <= bis && k < bilder; ++k) {
      const double quelle_s = static_cast<double>(nummern[static_cast<std::size_t>(k)]) / musik::test::SPIEL_FPS;
      for (const musik::test::Pfiff& p : musik::test::PFIFFE)
        if (p.von_s <= quelle_s && quelle_s <= p.bis_s) return true;
    }
    return false;
  };
  musik::test::pruefe_schnitte_im_takt(x, schnitte, bei_pfiff);

  // The match sound's hum is heard in the scenes and not on the cards (what
  // remains there is the music's own share of the band); the music goes on
  // over each card at a level the scenes have too, full or ducked.
  const auto ausgabe_s = [&](double quelle_s, std::size_t vorkommen) {
    const auto quell_bild = std::llround(quelle_s * musik::test::SPIEL_FPS);
    std::size_t gesehen = 0;
    for (std::size_t k = 0; k < nummern.size(); ++k)
      if (nummern[k] == quell_bild && gesehen++ == vorkommen) return static_cast<double>(k) / musik::test::SPIEL_FPS;
    ADD_FAILURE() << "source frame " << quell_bild << " not shown " << vorkommen + 1 << " times";
    return 0.0;
  };
  const auto& pfiff = musik::test::PFIFFE.back();
  const std::vector<double> brummen = musik::test::band_pegel(x, 250.0);
  const std::vector<double> musik_ton = musik::test::band_pegel(x, musik::test::RASTER_TON_HZ);
  const double musik_voll = musik::test::block_bei(musik_ton, ausgabe_s(musik::test::FREI_S, 0));
  const double musik_geduckt = musik::test::block_bei(musik_ton, ausgabe_s((pfiff.von_s + pfiff.bis_s) / 2, 0));
  for (const std::int64_t anfang : karten_ausgabe) {
    const double karte_s = static_cast<double>(anfang + 25) / musik::test::SPIEL_FPS;
    for (const std::size_t spiel : {0u, 1u}) {
      const double szene = musik::test::block_bei(brummen, ausgabe_s(musik::test::FREI_S, spiel));
      EXPECT_LE(musik::test::block_bei(brummen, karte_s), szene - 12.0)
          << "match sound on the card at output " << karte_s << " s";
    }
    const double musik_karte = musik::test::block_bei(musik_ton, karte_s);
    EXPECT_TRUE(std::abs(musik_karte - musik_voll) <= 1.5 || std::abs(musik_karte - musik_geduckt) <= 1.5)
        << "music on the card at output " << karte_s << " s: " << musik_karte << " dB, in the scenes " << musik_voll
        << " dB full and " << musik_geduckt << " dB ducked";
  }
}

}  // namespace
}  // namespace fieldreel::test
