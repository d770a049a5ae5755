// Photo and sponsor cards in the render over several recordings: the
// wall-clock origin of each cut section, the card mapping handed to the
// final step (the music pass hears the match through it), and a photo whose
// file is gone by render time.

#include <gtest/gtest.h>

#include "ffmpeg/render_fehler.hpp"
#include "ffmpeg_hilfe.hpp"
#include "render/genauer_weg.hpp"
#include "render/mehrquellen.hpp"
#include "render/mehrquellen_karten.hpp"
#include "render_medien.hpp"

namespace fieldreel::render {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using szenen::Bruch;

// Serves as the photo's file name, as its id in the request and as the key of its path, and it
// reappears in the error text.
constexpr const char* FOTO_ID = "00000000-0000-4000-8000-0000000000f1";

// Takes frame numbers and derives the exact times from them at 25 fps, so frames 250 to 300 become
// 10 s to 12 s. `zusatz` carries what ties the section to a file or marks it as a title card.
szenen::Abschnitt abschnitt(std::int64_t s, std::int64_t e, json zusatz) {
  szenen::Abschnitt a;
  a.s_bild = s;
  a.e_bild = e;
  a.S = Bruch(s) / Bruch(25);
  a.E = Bruch(e) / Bruch(25);
  a.zusatz = std::move(zusatz);
  return a;
}

TEST(MehrquellenKarten, HerkunftAusAufnahmebeginnUndDateizeit) {
  VirtuelleAchse achse;
  // Each entry gives name, start and end on the common axis, game, and the wall-clock second at
  // which the recording began. The gaps between the files make a time on the axis differ from a
  // time in the file.
  achse.dateien = {{"a.mp4", 0.0, 100.0, 0, 1000.0}, {"b.mp4", 700.0, 800.0, 0, std::nullopt}, {"c.mp4", 1400.0, 1500.0, 1, 5000.0}};
  szenen::SzenenObjekt szenen;
  szenen.fps = Bruch(25);
  szenen.abschnitte = {abschnitt(250, 300, {{"datei", 0}}),      // middle 11 s into a.mp4
                       abschnitt(17500, 17550, {{"datei", 1}}),  // b.mp4 names no start
                       abschnitt(35250, 35300, {{"datei", 2}}),  // middle 11 s into c.mp4
                       abschnitt(30000, 30050, {{"titeltafel", 1}})};
  // For the third section, frames 35250 to 35300 are 1410 s to 1412 s on the axis. The middle,
  // 1411 s, lies 11 s after the file's start at 1400 s, and with the recording's start at 5000 s
  // the result is 5011 s.
  const std::vector<SchnittHerkunft> herkunft = schnitt_herkunft(szenen, achse);
  ASSERT_EQ(herkunft.size(), szenen.abschnitte.size());
  EXPECT_EQ(herkunft[0].spiel, 0);
  // The fallback of -1 turns a missing time into a failed comparison instead of an exception.
  EXPECT_DOUBLE_EQ(herkunft[0].wanduhr_mitte_s.value_or(-1), 1011.0);
  EXPECT_EQ(herkunft[1].spiel, 0);
  EXPECT_FALSE(herkunft[1].wanduhr_mitte_s.has_value());
  EXPECT_EQ(herkunft[2].spiel, 1);
  EXPECT_DOUBLE_EQ(herkunft[2].wanduhr_mitte_s.value_or(-1), 5011.0);
  EXPECT_FALSE(herkunft[3].spiel.has_value()) << "a title card belongs to no game's cuts";
}

// The final step without music that keeps what it was handed.
class MerkenderAbschluss final : public Abschluss {
 public:
  std::vector<szenen::Abschnitt> abschnitte(const szenen::SzenenObjekt& szenen, const KartenAbbildung& achse,
                                            ffmpeg::Fortschritt& fortschritt) override {
    // Copied before the call is passed on; the sections returned are those of the step without
    // music, so the render runs as it would with that step itself.
    abbildung = achse;
    return ohne_musik_.abschnitte(szenen, achse, fortschritt);
  }
  void abschliessen(const AbschlussAngaben& angaben) override { ohne_musik_.abschliessen(angaben); }
  std::optional<GeordnetesJson> begleitdatei() const override { return std::nullopt; }

  KartenAbbildung abbildung;

 private:
  AbschlussOhneMusik ohne_musik_;
};

// Holds one render job with its recording and photo. `register_` has to stay declared before
// `umgebung`: members are initialised in the order of declaration, and the constructor passes it
// to the function that builds `umgebung`.
struct Lauf {
  Arbeitsordner register_;
  RenderUmgebung umgebung;
  ffmpeg::ProbeCache proben;
  Rueckmeldung rueck;
  fs::path aufnahme;
  fs::path foto;
  explicit Lauf(const std::string& name) : umgebung(testhilfe::test_umgebung(name, register_)) {
    const fs::path ordner = testhilfe::neuer_ordner(name + "_quellen");
    aufnahme = ordner / "spiel.mp4";
    // The picture moves, which the first test needs to tell one frame of the recording from
    // another.
    testhilfe::medien_erzeugen({"-f", "lavfi", "-i", "testsrc2=s=320x180:r=25:d=4", "-f", "lavfi", "-i",
                                "sine=frequency=440:sample_rate=48000:duration=4", "-c:v", "libx264", "-preset",
                                "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest", aufnahme.string()});
    foto = ordner / (std::string(FOTO_ID) + ".jpg");
    testhilfe::medien_erzeugen({"-f", "lavfi", "-i", "color=c=red:s=160x120", "-frames:v", "1", foto.string()});
  }
  // One goal from 1.0 s to 2.0 s, a photo after the scenes and a sponsor intro that has a name but
  // no logo. The photo is chosen by id, and "pfade" says where its file lies.
  json anfrage() const {
    const json tor{{"type", "tor"}, {"team", "home"}, {"time", 1.0}, {"clipStart", 1.0}, {"clipEnd", 2.0}};
    return {{"umfang", "spiel"},
            {"matchLabel", "Karten"},
            {"settings", {{"showLogos", false}}},
            {"spiele", json::array({{{"dateien", json::array({{{"src", "spiel.mp4"}, {"markers", json::array({tor})}}})}}})},
            {"fotos", {{"art", "rahmen"}, {"abspann", FOTO_ID}, {"pfade", {{FOTO_ID, foto.string()}}}}},
            {"sponsor", {{"vorspann", {{"name", "Bäckerei"}}}}}};
  }
};

TEST(MehrquellenKarten, DerAbschlussBekommtDieKartenAbbildung) {
  Lauf lauf("mehrquellen_karten_abbildung");
  MerkenderAbschluss abschluss;
  const RenderErgebnis ergebnis =
      run_mehrquellen_job({lauf.anfrage(), {lauf.aufnahme}}, lauf.umgebung, lauf.proben, lauf.rueck, abschluss);

  // The sponsor intro (63 frames) before the scene, the photo outro (100) after it.
  ASSERT_EQ(abschluss.abbildung.gruppen.size(), 2u);
  EXPECT_EQ(abschluss.abbildung.gruppen[0], (KartenGruppe{0, 63}));
  // Only the length is checked here, since the place of this group depends on where the scene
  // ends.
  EXPECT_EQ(abschluss.abbildung.gruppen[1].g, 100);
  // The same markers in the single-file form give the expected number of scene frames without
  // going through the code for several recordings.
  const json einzeln{{"markers", lauf.anfrage()["spiele"][0]["dateien"][0]["markers"]}};
  const std::int64_t szene = testhilfe::bilder_summe(testhilfe::erwartete_szenen(einzeln, lauf.aufnahme, lauf.proben));
  const fs::path video = lauf.umgebung.highlights_ordner / ergebnis.datei;
  testhilfe::pruefe_video(video, 63 + szene + 100, Bruch(25));
  // The scene comes from the recording's frames, not from frames shifted by the intro.
  ffmpeg::ProbeCache cache;
  const szenen::SzenenObjekt erwartet = testhilfe::erwartete_szenen(einzeln, lauf.aufnahme, cache);
  // The intro takes frames 0 to 62, so frame 63 is the first one of the scene.
  const std::string geschnitten = testhilfe::bild_bei(video, 63);
  const std::int64_t erstes = erwartet.abschnitte.front().s_bild;
  const double richtig = testhilfe::unterschied(geschnitten, testhilfe::bild_bei(lauf.aufnahme, erstes), 320, 0, 0, 320, 180);
  // A frame 0.8 s later serves as a counterexample. Encoding keeps the right frame from matching
  // exactly, so the test asks for less than half the difference of the wrong one instead of zero.
  const double verschoben =
      testhilfe::unterschied(geschnitten, testhilfe::bild_bei(lauf.aufnahme, erstes + 20), 320, 0, 0, 320, 180);
  EXPECT_LT(richtig * 2, verschoben) << "the first cut's frame is the scene's first frame of the recording";
}

TEST(MehrquellenKarten, FehlendesFotoScheitertMitQuelleFehlt) {
  Lauf lauf("mehrquellen_karten_fehlt");
  // The request still names the photo and its path, so the job meets the gap only when it runs.
  fs::remove(lauf.foto);
  AbschlussOhneMusik abschluss;
  try {
    run_mehrquellen_job({lauf.anfrage(), {lauf.aufnahme}}, lauf.umgebung, lauf.proben, lauf.rueck, abschluss);
    ADD_FAILURE() << "rendered without its photo";
  } catch (const ffmpeg::RenderFehler& fehler) {
    EXPECT_EQ(fehler.code, "quelle_fehlt");
    EXPECT_EQ(fehler.text, std::string("Foto nicht bereitgelegt: ") + FOTO_ID);
  }
  // A failed job must leave no file with the working prefix behind; rfind with position 0 looks
  // for the prefix at the start of the name only.
  for (const auto& eintrag : fs::directory_iterator(lauf.umgebung.highlights_ordner))
    EXPECT_EQ(eintrag.path().filename().string().rfind("_rendering_", 0), std::string::npos) << eintrag.path();
}

}  // namespace
}  // namespace fieldreel::render
