// Photo and sponsor cards in highlight videos over several recordings, as the
// interface orders them, over HTTP against the server that create_server
// builds: the photos lie in the photo cache (whose path holds a "%d"), the
// logo in the sponsor folder, and the finished video is counted frame- and
// sample-exact, each card found at its place by its colour.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>

#include <nlohmann/json.hpp>

#include "common/host_endung.hpp"
#include "falscher_speicher.hpp"
#include "ffmpeg/quellen_probe.hpp"
#include "ffmpeg_hilfe.hpp"
#include "highlight_auftraege.hpp"
#include "music/musik_quelle.hpp"
#include "musik_ergebnis.hpp"
#include "musik_medien.hpp"
#include "render_medien.hpp"
#include "sponsor_uuids.hpp"
#include "testumgebung.hpp"

namespace fieldreel::test {
namespace {

using nlohmann::json;

constexpr int BREITE = 320;
constexpr int HOEHE = 180;

// Photo ids, each photo a picture of that one colour.
constexpr const char* ROT = "00000000-0000-4000-8000-000000000001";
constexpr const char* GRUEN = "00000000-0000-4000-8000-000000000002";
constexpr const char* BLAU = "00000000-0000-4000-8000-000000000003";
constexpr const char* GELB = "00000000-0000-4000-8000-000000000004";
constexpr const char* LILA = "00000000-0000-4000-8000-000000000005";

json tor(double von, double bis) { return marker("tor", von, bis, {{"team", "home"}}); }

void zwei_aufnahmen(const fs::path& videos) {
  for (const char* name : {"Erste.mp4", "Zweite.mp4"}) {
    mp4_machen(videos / name, "testsrc2=size=320x180:rate=25:duration=4",
               "sine=frequency=440:sample_rate=48000:duration=4");
  }
}

// The frames the render cuts from both recordings, each with its one goal scene.
std::int64_t szenen_bilder(const fs::path& videos) {
  ffmpeg::ProbeCache cache;
  std::int64_t bilder = 0;
  for (const char* name : {"Erste.mp4", "Zweite.mp4"}) {
    const json einzeln{{"markers", json::array({tor(1.0, 2.0)})}};
    bilder += testhilfe::bilder_summe(testhilfe::erwartete_szenen(einzeln, videos / name, cache));
  }
  return bilder;
}

json datei(const char* name, const char* aufgenommen) {
  return {{"src", name}, {"aufgenommen", aufgenommen}, {"markers", json::array({tor(1.0, 2.0)})}};
}

// The mean colour of the frame's middle quarter.
std::array<double, 3> mittlere_farbe(const std::string& bild) {
  std::array<double, 3> summe{0, 0, 0};
  int anzahl = 0;
  for (int y = HOEHE * 3 / 8; y < HOEHE * 5 / 8; ++y) {
    for (int x = BREITE * 3 / 8; x < BREITE * 5 / 8; ++x) {
      const std::size_t i = (static_cast<std::size_t>(y) * BREITE + x) * 3;
      if (i + 2 >= bild.size()) return {-1, -1, -1};
      for (int c = 0; c < 3; ++c) summe[c] += static_cast<unsigned char>(bild[i + c]);
      ++anzahl;
    }
  }
  for (double& wert : summe) wert /= anzahl;
  return summe;
}

// A server, not yet started, with the two recordings in its video folder.
class AbnahmeSpielkarten : public ::testing::Test {
 protected:
  AbnahmeSpielkarten()
      : orte(server.ordner().orte()), videos(orte.get_videos_dir()), highlights(orte.get_highlights_dir()) {
    zwei_aufnahmen(videos);
  }
  GestarteterServer server;
  const Orte& orte;
  const fs::path videos;
  const fs::path highlights;
};

TEST_F(AbnahmeSpielkarten, FotosZwischenDenSzenenNachIhrerZeit) {
  // A "%d" in the cache's path must be read as text, not as an image sequence.
  const fs::path fotos_echt = server.ordner().wurzel() / "Profil 100%d" / "Fotos";
  fs::create_directories(fotos_echt);
  fs::create_directories(orte.get_fotos_dir(Anlegen::nein).parent_path());
  fs::create_directory_symlink(fotos_echt, orte.get_fotos_dir(Anlegen::nein));

  struct Foto {
    const char* id;
    const char* farbe;
    std::array<double, 3> rgb;
  };
  const Foto fotos[] = {{ROT, "0xFF0000", {255, 0, 0}},    {GRUEN, "0x00FF00", {0, 255, 0}},
                        {BLAU, "0x0000FF", {0, 0, 255}},   {GELB, "0xFFFF00", {255, 255, 0}},
                        {LILA, "0xFF00FF", {255, 0, 255}}};
  json pfade = json::object();
  for (const Foto& foto : fotos) {
    // ffmpeg's image writer would read the "%d" too: the picture is made beside and copied in.
    const fs::path roh = server.ordner().wurzel() / (std::string(foto.id) + ".jpg");
    testhilfe::medien_erzeugen({"-f", "lavfi", "-i", std::string("color=c=") + foto.farbe + ":s=160x120", "-frames:v",
                                "1", roh.string()});
    fs::copy_file(roh, fotos_echt / roh.filename());
    pfade[foto.id] = (orte.get_fotos_dir(Anlegen::nein) / (std::string(foto.id) + ".jpg")).string();
  }
  server.starten();

  // The first scene's middle is 15:00:01.5 on the wall clock, the second's 16:00:01.5.
  const json anfrage{
      {"umfang", "spiel"},
      {"zwischentitel", "ohne"},
      {"settings", {{"showLogos", false}, {"showTitel", false}}},
      {"spiele", json::array({{{"dateien", json::array({datei("Erste.mp4", "2026-05-01T15:00:00Z"),
                                                          datei("Zweite.mp4", "2026-05-01T16:00:00Z")})}}})},
      {"fotos",
       {{"art", "zwischen"},
        {"vorspann", GELB},
        {"abspann", LILA},
        {"zwischen", {ROT, GRUEN, BLAU}},
        {"pfade", pfade},
        {"zeiten",
         {{ROT, "2026-05-01T17:00:00Z"}, {GRUEN, "2026-05-01T14:59:00Z"}, {BLAU, "2026-05-01T15:30:00Z"}}}}}};
  const std::string id = einreichen(server.port(), anfrage);
  ASSERT_FALSE(id.empty());
  const fs::path video = pruefe_fertigen_job(verfolgen(server.port(), id), highlights);
  ASSERT_TRUE(fs::is_regular_file(video));

  // Intro photo 100 frames, between-photos 75 each, outro photo 100, at 25 fps.
  const std::int64_t szenen = szenen_bilder(videos);
  testhilfe::pruefe_video(video, szenen + 100 + 3 * 75 + 100, szenen::Bruch(25));
  ffmpeg::ProbeCache cache;
  const std::int64_t erste = testhilfe::bilder_summe(
      testhilfe::erwartete_szenen(json{{"markers", json::array({tor(1.0, 2.0)})}}, videos / "Erste.mp4", cache));
  struct Platz {
    std::int64_t bild;
    const char* foto;
  };
  // GELB | GRUEN (before the first scene) | scene 1 | BLAU | scene 2 | ROT (after the last scene) | LILA
  const Platz plaetze[] = {
      {50, GELB}, {100 + 37, GRUEN}, {175 + erste + 37, BLAU}, {250 + szenen + 37, ROT}, {325 + szenen + 50, LILA}};
  for (const Platz& platz : plaetze) {
    const std::array<double, 3> farbe = mittlere_farbe(testhilfe::bild_bei(video, platz.bild));
    const Foto* naechstes = nullptr;
    double abstand = 1e9;
    for (const Foto& foto : fotos) {
      double summe = 0;
      for (int c = 0; c < 3; ++c) summe += std::abs(foto.rgb[c] - farbe[c]);
      if (summe < abstand) abstand = summe, naechstes = &foto;
    }
    EXPECT_STREQ(naechstes->id, platz.foto) << "frame " << platz.bild;
    EXPECT_LT(abstand, 90) << "frame " << platz.bild << " is no photo of one colour";
  }
}

TEST_F(AbnahmeSpielkarten, SponsorKartenUndTafellogoInJedemSpiel) {
  const fs::path logo = orte.get_sponsoren_dir() / (std::string(testhilfe::SPONSOR_UUID_C) + ".png");
  testhilfe::png_machen(logo, 120, 60, "yellow");
  const fs::path tafel_bild = server.ordner().wurzel() / "tafel.png";
  testhilfe::png_machen(tafel_bild, 120, 40, "blue");
  server.starten();

  const json tafel{{"staende", {{"-", testhilfe::daten_adresse(tafel_bild)}}},
                   {"referenzBreite", 640}, {"x", 10}, {"y", 8}, {"breite", 120}, {"hoehe", 40}};
  json spiele = json::array();
  for (const char* name : {"Erste.mp4", "Zweite.mp4"})
    spiele.push_back({{"tafel", tafel}, {"dateien", json::array({{{"src", name}, {"markers", json::array({tor(1.0, 2.0)})}}})}});
  const json anfrage{
      {"umfang", "wettbewerb"},
      {"zwischentitel", "ohne"},
      {"settings", {{"showLogos", false}}},
      {"spiele", spiele},
      {"sponsor",
       {{"vorspann", {{"id", testhilfe::SPONSOR_UUID_A}, {"name", "Bäckerei Müller"}, {"logo", logo.string()}}},
        {"abspann", {{"id", testhilfe::SPONSOR_UUID_B}, {"name", "Förderverein"}}},
        {"tafel", {{"id", testhilfe::SPONSOR_UUID_C}, {"logo", logo.string()}}}}}};
  const std::string id = einreichen(server.port(), anfrage);
  ASSERT_FALSE(id.empty());
  const fs::path video = pruefe_fertigen_job(verfolgen(server.port(), id), highlights);
  ASSERT_TRUE(fs::is_regular_file(video));

  // 63 frames of intro and 75 of outro at 25 fps, with 126000 and 144000 samples.
  testhilfe::pruefe_video(video, szenen_bilder(videos) + 63 + 75, szenen::Bruch(25));
  const json vermerk = json::parse(std::ifstream(video.string() + ".lizenz.json"));
  EXPECT_EQ(vermerk.value("sponsor_ids", json()),
            (json{testhilfe::SPONSOR_UUID_A, testhilfe::SPONSOR_UUID_B, testhilfe::SPONSOR_UUID_C}))
      << vermerk.dump();
}

// With music the cards are fixed sections of the plan, and the cut sections
// after them come from the recording's frames that the plan's times map back to.
TEST(AbnahmeSpielkartenMusik, SponsorKartenSindFesteAbschnitte) {
  constexpr const char* TRACK_ID = "6f1e2d3c-4b5a-4978-8695-a4b3c2d1e0f9";
  const musik::test::RasterMusik& spur = musik::test::raster_musik(30.0);
  FalscherSpeicher speicher;
  speicher.antworten("/raster.m4a", {SpeicherAntwort{200, spur.bytes, {}, SpeicherAntwort::Art::ganz, 0}});
  server::DienstOptionen optionen;
  optionen.laden = speicher.lade_optionen();
  GestarteterServer server(optionen);
  server.ordner().einstellungen().save_settings(json{{EINSTELLUNG_HOST_ENDUNG, STORE_ENDUNG}});
  const fs::path videos = server.ordner().orte().get_videos_dir();
  musik::test::spiel_aufnahme_machen(videos / "Spiel.mp4", BREITE, HOEHE);
  server.starten();

  const json musik{{"trackId", TRACK_ID},
                   {"quelle", musik::quelle_json(test_quelle("/raster.m4a", spur.bytes))},
                   {"analyse", spur.analyse},
                   {"credit", {{"credit_text", "Musik: Raster von Test"}}},
                   {"sync", {{"ziel", "takt"}, {"spielraum", "normal"}}},
                   {"ducking", "stark"}};
  const json anfrage{
      {"umfang", "spiel"},
      {"settings", {{"showLogos", false}, {"showScore", false}, {"showClock", false}, {"showTitel", false}}},
      {"spiele", json::array({{{"dateien", json::array({{{"src", "Spiel.mp4"}, {"markers", musik::test::spiel_marker()}}})}}})},
      {"musik", musik},
      {"sponsor", {{"vorspann", {{"name", "Bäckerei Müller"}}}, {"abspann", {{"name", "Förderverein"}}}}}};
  const std::string id = einreichen(server.port(), anfrage);
  ASSERT_FALSE(id.empty());
  const Verlauf verlauf = verfolgen(server.port(), id);
  const fs::path video = pruefe_fertigen_job(
      verlauf, server.ordner().orte().get_highlights_dir(),
      {"musik_bereit", "musik_laedt", "schnitte_takt", "rendern", "ton_mischen", "naht_pruefen"});
  ASSERT_TRUE(fs::is_regular_file(video));

  EXPECT_EQ(verlauf.ende["plan"]["ausrichtung"], "takt") << verlauf.ende.dump();

  // The intro card's 63 frames and the outro's 75 frames on the card colour,
  // the recording's frames between them, and the sound exactly as long.
  const std::int64_t bilder = testhilfe::bilder_zaehlen(video);
  testhilfe::pruefe_video(video, bilder, szenen::Bruch(25));
  const auto ist_karte = [&](std::int64_t index) {
    const std::array<double, 3> farbe = mittlere_farbe(testhilfe::bild_bei(video, index));
    return farbe[0] >= 0 && farbe[0] < 40 && farbe[1] < 40 && farbe[2] < 40;
  };
  for (const std::int64_t karte : {std::int64_t{0}, std::int64_t{62}, bilder - 75, bilder - 1})
    EXPECT_TRUE(ist_karte(karte)) << "frame " << karte << " of " << bilder;
  for (const std::int64_t szene : {std::int64_t{63}, bilder - 76})
    EXPECT_FALSE(ist_karte(szene)) << "frame " << szene << " of " << bilder;
  const std::vector<std::int64_t> nummern = musik::test::bildnummern(video);
  ASSERT_EQ(static_cast<std::int64_t>(nummern.size()), bilder);
  EXPECT_EQ(nummern[64], nummern[63] + 1) << "the first cut runs on in the recording";
  EXPECT_NE(std::find(nummern.begin(), nummern.end(), std::llround(musik::test::TOR_S * 25)), nummern.end())
      << "the goal's frame is shown";
}

}  // namespace
}  // namespace fieldreel::test
