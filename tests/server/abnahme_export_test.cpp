// Exports with credits as the coach orders them, over HTTP against the server
// that create_server builds: a highlight video rendered through the app, given
// a music companion file by the companion writer, is exported through
// POST /api/highlights/export and the job list is polled until the export ends.

#include <gtest/gtest.h>

#include <algorithm>

#include <nlohmann/json.hpp>

#include "abnahme_suite.hpp"
#include "highlight_auftraege.hpp"
#include "render/begleitdateien.hpp"
#include "render_medien.hpp"
#include "scenes/musik_config.hpp"

namespace fieldreel::test {
namespace {

using nlohmann::json;

// Sound in AAC ends on a frame border, so its length can differ from the picture's by up to one
// frame: 1024 samples at 48 kHz, about 21.3 ms.
constexpr double AAC_BILD_S = 1024.0 / 48000;

json musik() {
  return json{{"trackId", "3b9e2f7a-1c2d-4e5f-8a9b-0c1d2e3f4a5b"},
              {"credit",
               {{"titel", "Sunrise"},
                {"kuenstler", "Band"},
                {"quelle_name", "Archiv"},
                {"lizenz_kurz", "CC BY 4.0"},
                {"lizenz_url", "https://creativecommons.org/licenses/by/4.0/"},
                {"credit_text", "„Sunrise“ von Band, CC BY 4.0"}}}};
}

// The highlight is rendered without any music in its request. The credits come from this file
// alone, and a copy without it is refused as having no music.
void begleitdatei_schreiben(const fs::path& video) {
  render::json_sicher_schreiben(render::sidecar_pfad(video),
                                render::sidecar_daten(musik(), json::object(), json::object(), szenen::MusikKonfig{}));
}

// Rendering is done once and the tests share the result. Tests that need another name or another
// companion file work on copies, so the shared highlight stays as it was rendered.
class AbnahmeExport : public AbnahmeSuite {
 protected:
  static void SetUpTestSuite() {
    server_ = new GestarteterServer;
    // At 25 frames per second, "-g 25" puts a key frame at least once a second. The source has to
    // be in place before the render job that reads it is ordered.
    mp4_machen(videos() / "Spiel.mp4", "testsrc2=size=320x180:rate=25:duration=3",
               "sine=frequency=440:sample_rate=44100:duration=3", {"-g", "25"});
    server_->starten();
    const json anfrage{{"src", "Videos/Spiel.mp4"},
                       {"teams", {{"home", "FC Nordstadt"}, {"away", "SV Süd"}}},
                       {"settings", {{"showLogos", false}}},
                       {"markers", json::array({marker("tor", 0.4, 1.2, {{"team", "home"}}), marker("chance", 1.6, 2.4)})}};
    const std::string id = einreichen(port(), anfrage);
    const Verlauf verlauf = verfolgen(port(), id);
    ASSERT_EQ(verlauf.ende.value("status", ""), "done") << verlauf.ende.dump();
    // Only the file name is taken from the job's result path, since the folder is already known on
    // this side.
    highlight_ = new fs::path(highlights() / fs::path(verlauf.ende.value("resultFile", "")).filename());
    begleitdatei_schreiben(*highlight_);
  }
  static void TearDownTestSuite() {
    delete highlight_;
    highlight_ = nullptr;
    AbnahmeSuite::TearDownTestSuite();
  }
  static fs::path highlights() { return server_->ordner().orte().get_highlights_dir(); }

  // A copy of the rendered highlight under another name, with its companion file.
  static fs::path kopie(const std::string& name) {
    const fs::path ziel = highlights() / name;
    fs::copy_file(*highlight_, ziel, fs::copy_options::overwrite_existing);
    // The companion path is derived from the video's path, so a copy under a new name needs a file
    // of its own.
    begleitdatei_schreiben(ziel);
    return ziel;
  }

  static Antwort exportieren(const json& koerper) {
    return post_json(port(), "/api/highlights/export", koerper.dump());
  }

  static inline fs::path* highlight_ = nullptr;
};

// The export is exactly 4 s longer, its sound ends with its picture, its
// frames before the card are the highlight's own (joined by copying), and a
// second request while it waits or runs gives the same job.
TEST_F(AbnahmeExport, MitMusikBegleitdateiSchnellUndGenauVierSekundenLaenger) {
  const Antwort erste = exportieren({{"file", "Highlights/" + highlight_->filename().string()}});
  ASSERT_EQ(erste.status, 202) << erste.koerper;
  const std::string id = als_json(erste).value("jobId", "");
  // The same video is named here without its folder, and both spellings must lead to one job. The
  // request has to go out before the first job is followed to its end, because an ended job is not
  // given again.
  const Antwort zweite = exportieren({{"file", highlight_->filename().string()}});
  ASSERT_EQ(zweite.status, 202) << zweite.koerper;
  EXPECT_EQ(als_json(zweite).value("jobId", ""), id);

  const Verlauf verlauf = verfolgen(port(), id);
  ASSERT_EQ(verlauf.ende.value("status", ""), "done") << verlauf.ende.dump();
  EXPECT_EQ(verlauf.ende["kind"], "export");
  EXPECT_TRUE(verlauf.ende["hinweisCode"].is_null());
  // all_of is also true for an empty list, so an export that ends before the polling sees any hint
  // passes as well.
  EXPECT_TRUE(std::all_of(verlauf.hinweise.begin(), verlauf.hinweise.end(),
                          [](const std::string& h) { return h == "export_laeuft"; }))
      << json(verlauf.hinweise).dump();
  const std::string stamm = highlight_->stem().string();
  EXPECT_EQ(verlauf.ende["resultFile"], "Highlights/Export/" + stamm + " (mit Musik-Nennung).mp4");
  const fs::path ergebnis = highlights() / "Export" / (stamm + " (mit Musik-Nennung).mp4");
  ASSERT_TRUE(fs::is_regular_file(ergebnis));

  const std::int64_t bilder = testhilfe::bilder_zaehlen(*highlight_);
  // The card lasts 4 s, which at 25 frames per second is 100 frames.
  EXPECT_EQ(testhilfe::bilder_zaehlen(ergebnis), bilder + 100);
  const double bild_s = testhilfe::strom_dauer_s(ergebnis, "v");
  // The picture must be exactly 4 s longer, apart from rounding in the floating-point numbers,
  // while the sound may miss the picture's end by one AAC frame.
  EXPECT_NEAR(bild_s, testhilfe::strom_dauer_s(*highlight_, "v") + 4.0, 1e-6);
  EXPECT_NEAR(testhilfe::strom_dauer_s(ergebnis, "a"), bild_s, AAC_BILD_S + 1e-6);
  EXPECT_TRUE(testhilfe::beginnt_mit_bildern_von(ergebnis, *highlight_)) << "the highlight was encoded again";
  EXPECT_FALSE(hat_arbeitsnamen(highlights() / "Export"));

  // Once ended, a new request makes a new job.
  const Antwort dritte = exportieren({{"file", highlight_->filename().string()}});
  ASSERT_EQ(dritte.status, 202);
  EXPECT_NE(als_json(dritte).value("jobId", ""), id);
  // Following the third job to its end also keeps it from still running when the next test starts.
  EXPECT_EQ(verfolgen(port(), als_json(dritte).value("jobId", "")).ende.value("status", ""), "done");
}

TEST_F(AbnahmeExport, AnfragenOhneNennungOderMitFalschemNamenEntstehenNicht) {
  const fs::path ohne = highlights() / "Ohne Musik.mp4";
  fs::copy_file(*highlight_, ohne, fs::copy_options::overwrite_existing);
  const fs::path kaputt = highlights() / "Kaputt.mp4";
  fs::copy_file(*highlight_, kaputt, fs::copy_options::overwrite_existing);
  // The companion file exists but does not parse, which must be told apart from having none: the
  // code is "musik_nennung" and not "ohne_musik".
  datei_schreiben(render::sidecar_pfad(kaputt), "{kein json");
  // The file really exists, so its 404 comes from the kind of name and not from a missing file.
  datei_schreiben(highlights() / "_rendering_x.mp4", "halb");
  const std::string name = highlight_->filename().string();

  struct Fall {
    const char* grund;
    json koerper;
    int status;
    json antwort;
  };
  const std::vector<Fall> faelle{
      {"no companion file, no metadata", {{"file", "Ohne Musik.mp4"}}, 400,
       {{"error", "Dieser Zusammenschnitt hat keine Musik."}, {"fehlerCode", "ohne_musik"}}},
      {"a broken companion file", {{"file", "Kaputt.mp4"}}, 400,
       {{"error", "Die Musik-Angaben dieses Zusammenschnitts sind nicht lesbar."}, {"fehlerCode", "musik_nennung"}}},
      {"four lines", {{"file", name}, {"zeilen", {"a", "b", "c", "d"}}}, 400,
       {{"error", "Die Abspann-Zeilen sind ungültig (höchstens 3 Zeilen mit je 200 Zeichen)."}}},
      {"a line with a line break", {{"file", name}, {"zeilen", {"a\nb"}}}, 400,
       {{"error", "Die Abspann-Zeilen sind ungültig (höchstens 3 Zeilen mit je 200 Zeichen)."}}},
      {"a working file", {{"file", "_rendering_x.mp4"}}, 404,
       {{"error", "Highlight-Video nicht gefunden: _rendering_x.mp4"}}},
      {"a way out of the folder", {{"file", "../x.mp4"}}, 404, {{"error", "Highlight-Video nicht gefunden: ../x.mp4"}}},
      {"the companion file itself", {{"file", name + ".musik.json"}}, 404,
       {{"error", "Highlight-Video nicht gefunden: " + name + ".musik.json"}}},
      {"no name", json::object(), 404, {{"error", "Highlight-Video nicht gefunden: "}}},
  };
  for (const Fall& fall : faelle) {
    const Antwort antwort = exportieren(fall.koerper);
    EXPECT_EQ(antwort.status, fall.status) << fall.grund << ": " << antwort.koerper;
    // Whole objects are compared, so a case that lists no fehlerCode also fails if the answer
    // carries one.
    EXPECT_EQ(als_json(antwort), fall.antwort) << fall.grund;
  }
  // "[1]" is valid JSON but not an object, so this checks the shape of the body and not its
  // syntax.
  EXPECT_EQ(post_json(port(), "/api/highlights/export", "[1]").status, 400);
  EXPECT_FALSE(fs::exists(highlights() / "Export" / "Ohne Musik (mit Musik-Nennung).mp4"));
}

// An apostrophe in the name is written into the concat list escaped and still
// joins by copying; a line break (a name made outside the program) cannot
// stand in the list, so the export is encoded again, with the same lengths.
TEST_F(AbnahmeExport, ApostrophUndZeilenumbruchImNamen) {
  struct Fall {
    std::string name;
    bool kopiert;
  };
  // Written unescaped, the second name would end its line in the list, and "file 'x.mp4'" would be
  // read as an entry of its own.
  for (const Fall& fall : {Fall{"It's ein Tor.mp4", true}, Fall{"Zeile\nfile 'x.mp4'.mp4", false}}) {
    SCOPED_TRACE(fall.name);
    const fs::path video = kopie(fall.name);
    // One line of the user's own is enough; it is sent in place of relying on the credit text in
    // the companion file.
    const Antwort antwort = exportieren({{"file", fall.name}, {"zeilen", {"Musik: eigene Zeile"}}});
    ASSERT_EQ(antwort.status, 202) << antwort.koerper;
    const Verlauf verlauf = verfolgen(port(), als_json(antwort).value("jobId", ""));
    ASSERT_EQ(verlauf.ende.value("status", ""), "done") << verlauf.ende.dump();
    // The result path starts with "Highlights/", which is taken off before joining:
    // "Highlights/Export/a.mp4" becomes "Export/a.mp4". Using the file name alone would lose the
    // Export folder.
    const fs::path ergebnis = highlights() / fs::path(verlauf.ende.value("resultFile", "")).lexically_relative("Highlights");
    ASSERT_TRUE(fs::is_regular_file(ergebnis)) << ergebnis;
    // The 100 extra frames are expected on both ways, so encoding again must neither drop nor
    // double a picture.
    EXPECT_EQ(testhilfe::bilder_zaehlen(ergebnis), testhilfe::bilder_zaehlen(video) + 100);
    EXPECT_NEAR(testhilfe::strom_dauer_s(ergebnis, "a"), testhilfe::strom_dauer_s(ergebnis, "v"), AAC_BILD_S + 1e-6);
    // For the name with the line break the check must come out false: after a new encoding the
    // frames are no longer the highlight's own.
    EXPECT_EQ(testhilfe::beginnt_mit_bildern_von(ergebnis, video), fall.kopiert);
  }
}

}  // namespace
}  // namespace fieldreel::test
