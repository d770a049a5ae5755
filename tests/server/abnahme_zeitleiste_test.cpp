// The timeline's routes over HTTP against the started server: the loudness
// strip of a recording (measured once, then served from the preview folder)
// and the small pictures along the bar; recordings without sound or without a
// readable stream, moments past the end and hostile names and times get
// German answers.

#include <gtest/gtest.h>

#include <chrono>

#include <nlohmann/json.hpp>

#include "abnahme_suite.hpp"
#include "common/text.hpp"
#include "library/meta_datei.hpp"
#include "render_medien.hpp"

namespace fieldreel::test {
namespace {

using nlohmann::json;

constexpr const char* LAUT_LEISE = "Laut leise.mp4";

class AbnahmeZeitleiste : public AbnahmeSuite {
 protected:
  static void SetUpTestSuite() {
    server_ = new GestarteterServer();
    const fs::path videos = server_->ordner().orte().get_videos_dir();
    fs::create_directories(videos);
    // 3 s of a sine at half scale (−9 dB), then 3 s of silence, then 2 s at a
    // twentieth of full scale (−29 dB).
    testhilfe::medien_erzeugen(
        {"-f", "lavfi", "-i", "testsrc2=size=320x180:rate=25:duration=8", "-f", "lavfi", "-i",
         "aevalsrc='if(lt(t,3),0.5*sin(2*PI*440*t),if(lt(t,6),0,0.05*sin(2*PI*440*t)))':s=48000:d=8", "-c:v",
         "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-g", "25", "-c:a", "aac", "-b:a", "128k", "-shortest",
         (videos / LAUT_LEISE).string()});
    testhilfe::medien_erzeugen({"-f", "lavfi", "-i", "testsrc2=size=320x180:rate=25:duration=3", "-c:v", "libx264",
                                "-preset", "ultrafast", "-pix_fmt", "yuv420p", (videos / "Stumm.mp4").string()});
    datei_schreiben(videos / "Kein Video.mp4", std::string(4096, 'x'));
    fs::copy_file(videos / LAUT_LEISE, videos.parent_path() / "aussen.mp4");
    server_->starten();
  }
  static Antwort abfrage(const std::string& weg, const std::string& file, const std::string& rest = "") {
    return get(port(), weg + "?file=" + prozent_kodiert(file) + rest);
  }
  static fs::path vorschau() { return server_->ordner().orte().get_vorschau_dir(); }
  static std::string stamm(const std::string& name) {
    return library::vorschau_stamm(name, fs::file_size(videos() / name));
  }
};

TEST_F(AbnahmeZeitleiste, LautheitFolgtDemTonJeSekunde) {
  const Antwort antwort = abfrage("/api/videos/lautheit", LAUT_LEISE);
  ASSERT_EQ(antwort.status, 200) << antwort.koerper;
  EXPECT_EQ(antwort.wert("content-type").rfind("application/json", 0), 0u);
  const json streifen = als_json(antwort);
  EXPECT_EQ(streifen["schritt_s"], 1);
  EXPECT_EQ(streifen["tonspur"], true);
  const auto pegel = streifen["pegel_db"].get<std::vector<double>>();
  ASSERT_EQ(pegel.size(), 8u) << streifen.dump();
  // The coder's start-up and the cut between the parts blur the edge seconds.
  for (int s : {1, 2}) EXPECT_NEAR(pegel[s], -9.0, 1.0) << streifen.dump();
  EXPECT_LT(pegel[4], -60.0) << streifen.dump();
  EXPECT_NEAR(pegel[7], -29.0, 1.5) << streifen.dump();
  EXPECT_GT(pegel[7], pegel[4] + 20.0);
}

TEST_F(AbnahmeZeitleiste, LautheitWirdEinmalGemessenUndNebenDenMetadatenGehalten) {
  ASSERT_EQ(abfrage("/api/videos/lautheit", LAUT_LEISE).status, 200);
  const fs::path datei = vorschau() / (stamm(LAUT_LEISE) + ".lautheit.json");
  ASSERT_TRUE(fs::exists(datei));
  // A changed entry of the same recording version is what the next request serves.
  const auto zeit = fs::last_write_time(datei);
  datei_schreiben(datei, R"({"schritt_s":1,"pegel_db":[-1.5],"tonspur":true})");
  fs::last_write_time(datei, zeit);
  EXPECT_EQ(als_json(abfrage("/api/videos/lautheit", LAUT_LEISE))["pegel_db"], json::array({-1.5}));
  // A recording replaced under the same name and size is measured again.
  fs::last_write_time(videos() / LAUT_LEISE, zeit - std::chrono::hours(1));
  EXPECT_EQ(als_json(abfrage("/api/videos/lautheit", LAUT_LEISE))["pegel_db"].size(), 8u);
}

TEST_F(AbnahmeZeitleiste, OhneTonEinLeererStreifenOhneLesbaresVideoEinFehler) {
  const Antwort stumm = abfrage("/api/videos/lautheit", "Stumm.mp4");
  ASSERT_EQ(stumm.status, 200) << stumm.koerper;
  EXPECT_EQ(als_json(stumm), json({{"schritt_s", 1}, {"pegel_db", json::array()}, {"tonspur", false}}));
  const Antwort kaputt = abfrage("/api/videos/lautheit", "Kein Video.mp4");
  EXPECT_EQ(kaputt.status, 500);
  EXPECT_EQ(als_json(kaputt), json({{"error", "Die Lautstärke der Aufnahme ist nicht messbar."}}));
  EXPECT_FALSE(fs::exists(vorschau() / (stamm("Kein Video.mp4") + ".lautheit.json")));
}

TEST_F(AbnahmeZeitleiste, FremdeNamenSind404) {
  for (const char* file : {"", "Videos/Fehlt.mp4", "../aussen.mp4", "..", "Videos/"}) {
    SCOPED_TRACE(file);
    const json erwartet{{"error", std::string("Video nicht gefunden: ") + file}};
    const Antwort lautheit = abfrage("/api/videos/lautheit", file);
    EXPECT_EQ(lautheit.status, 404);
    EXPECT_EQ(als_json(lautheit), erwartet);
    const Antwort bild = abfrage("/api/videos/leistenbild", file, "&t=1");
    EXPECT_EQ(bild.status, 404);
    EXPECT_EQ(als_json(bild), erwartet);
  }
}

TEST_F(AbnahmeZeitleiste, LeistenbildJeSekundeGehaltenWieDieVorschau) {
  const Antwort frueh = abfrage("/api/videos/leistenbild", "Videos/" + std::string(LAUT_LEISE), "&t=0");
  const Antwort spaet = abfrage("/api/videos/leistenbild", LAUT_LEISE, "&t=6");
  ASSERT_EQ(frueh.status, 200) << frueh.koerper;
  ASSERT_EQ(spaet.status, 200) << spaet.koerper;
  for (const Antwort* bild : {&frueh, &spaet}) {
    EXPECT_EQ(bild->wert("content-type"), "image/jpeg");
    EXPECT_EQ(bild->koerper.substr(0, 3), "\xFF\xD8\xFF");
    EXPECT_EQ(bild->wert("cache-control"), "private, no-cache");
  }
  // testsrc2 moves: two moments are two pictures.
  EXPECT_NE(frueh.koerper, spaet.koerper);
  EXPECT_EQ(datei_lesen((vorschau() / (stamm(LAUT_LEISE) + ".t6.jpg")).string()).value_or(""), spaet.koerper);

  const std::string etag = spaet.wert("etag");
  ASSERT_FALSE(etag.empty());
  const Antwort gehalten = get(port(), "/api/videos/leistenbild?file=" + prozent_kodiert(LAUT_LEISE) + "&t=6",
                               "If-None-Match: " + etag + "\r\n");
  EXPECT_EQ(gehalten.status, 304);
}

TEST_F(AbnahmeZeitleiste, LeistenbildNachDemEndeUndFalscheZeiten) {
  const Antwort danach = abfrage("/api/videos/leistenbild", LAUT_LEISE, "&t=100");
  EXPECT_EQ(danach.status, 404);
  EXPECT_EQ(als_json(danach), json({{"error", "Kein Bild bei 100 s."}}));
  EXPECT_FALSE(fs::exists(vorschau() / (stamm(LAUT_LEISE) + ".t100.jpg")));
  struct Fall {
    const char* abfrage;  // what follows the file parameter
    const char* zeit;     // as the answer quotes it
  };
  for (const Fall& fall : std::vector<Fall>{{"", ""},          // no time at all
                                            {"&t=", ""},
                                            {"&t=-1", "-1"},      // before the start
                                            {"&t=1.5", "1.5"},    // only whole seconds are cached
                                            {"&t=%2B3", "+3"},
                                            {"&t=86401", "86401"},  // more than a day
                                            {"&t=99999999999999999999", "99999999999999999999"},
                                            {"&t=1e3", "1e3"}}) {
    SCOPED_TRACE(fall.abfrage);
    const Antwort antwort = abfrage("/api/videos/leistenbild", LAUT_LEISE, fall.abfrage);
    EXPECT_EQ(antwort.status, 400);
    EXPECT_EQ(als_json(antwort).value("error", ""), std::string("Ungültige Zeit: ") + fall.zeit);
  }
}

}  // namespace
}  // namespace fieldreel::test
