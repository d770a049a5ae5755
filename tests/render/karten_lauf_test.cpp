// Cards through the real ffmpeg: a photo card and a sponsor card come out with
// exactly n frames and exactly the sound of n frames, also from a path with
// "%d" in it; the looped photo card draws the same frames as decoding the
// photo for every frame; a single-file render with a sponsor intro and outro
// is exactly their frames longer and names the sponsors in its clip note.

#include <gtest/gtest.h>

#include <fstream>

#include "ffmpeg/ffmpeg_lauf.hpp"
#include "ffmpeg_hilfe.hpp"
#include "sponsor_uuids.hpp"
#include "render/abschnitt_befehl.hpp"
#include "render/anfrage_form.hpp"
#include "render/begleitdateien.hpp"
#include "render/einzel_render.hpp"
#include "render/karten_befehl.hpp"
#include "render_medien.hpp"

namespace fieldreel::render {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using szenen::Bruch;


// A folder whose name ffmpeg would read as an image sequence pattern.
fs::path prozent_ordner(const std::string& name) {
  const fs::path ordner = testhilfe::neuer_ordner(name) / "Profil 100%d";
  fs::create_directories(ordner);
  return ordner;
}

// A picture made in a plain folder and copied to `ziel` (ffmpeg would not write a "%d" name).
void bild_ablegen(const fs::path& ziel, const std::string& quelle, const std::string& endung) {
  // The stem of the target names the raw folder, so pictures with different stems do not share
  // one. The "%d" is only in the folder of the copy, which ffmpeg never writes to here.
  const fs::path roh = testhilfe::neuer_ordner("karten_roh_" + ziel.stem().string()) / ("bild" + endung);
  testhilfe::medien_erzeugen({"-f", "lavfi", "-i", quelle, "-frames:v", "1", roh.string()});
  fs::copy_file(roh, ziel, fs::copy_options::overwrite_existing);
}

// Runs the command in `ordner` with a limit of 120 s and returns its exit code. The error output
// is copied out before the return, so a failed assertion can print it.
int ausfuehren(const std::vector<std::string>& befehl, const fs::path& ordner, std::string* fehler = nullptr) {
  const ffmpeg::FfmpegAusgabe lauf = ffmpeg::ffmpeg_ausgabe(befehl, std::chrono::seconds(120), ordner);
  if (fehler) *fehler = lauf.fehler;
  return lauf.code;
}

// Describes a silent 320x180 card of n frames at 25 fps. Picture and sound both derive from n: 100
// frames are 4 s, which at 48 kHz must become 192000 samples per channel.
KartenAusgabe ausgabe(const fs::path& ziel, std::int64_t n) {
  return KartenAusgabe{.ffmpeg = ffmpeg::find_ffmpeg({}),
                       .n = n,
                       .fps = Bruch(25),
                       .breite = 320,
                       .hoehe = 180,
                       .ziel = ziel,
                       .ton = ton_filter(ton_proben(0, n, Bruch(25)), TonQuelle::stille, Blende::nein, 0)};
}

TEST(KartenLauf, FotoKarteGenauLangUndGleicheBilderWieJedesMalDekodiert) {
  const fs::path ordner = prozent_ordner("foto_karte");
  const fs::path foto = ordner / "foto.jpg";
  bild_ablegen(foto, "testsrc2=s=800x600", ".jpg");
  const KartenAusgabe a = ausgabe(ordner / "abschnitt_000.mov", 100);
  const std::vector<std::string> befehl = foto_befehl(foto, a);
  // The length has to come from the graph: a limit on the number of pictures can end the file
  // before its sound is complete.
  EXPECT_EQ(std::find(befehl.begin(), befehl.end(), "-frames:v"), befehl.end());
  EXPECT_EQ(std::find(befehl.begin(), befehl.end(), "-loop"), befehl.end()) << "the graph loops the scaled frame";
  std::string fehler;
  ASSERT_EQ(ausfuehren(befehl, ordner, &fehler), 0) << fehler;
  EXPECT_EQ(testhilfe::bilder_zaehlen(a.ziel), 100);
  EXPECT_EQ(testhilfe::pcm_proben_zaehlen(a.ziel), 192000) << "4 s of sound at 48 kHz, not cut short";

  // The same card decoding the photo for every frame.
  std::string graph = foto_graph(a);
  // The filter repeats one frame 99 times after its first showing, which makes the 100 frames of
  // this card.
  const std::string schleife = "loop=loop=99:size=1,";
  // Must hold before the erase below, since erasing at npos throws std::out_of_range.
  ASSERT_NE(graph.find(schleife), std::string::npos) << graph;
  graph.erase(graph.find(schleife), schleife.size());
  const fs::path vergleich = ordner / "jedes_mal.mov";
  // Here the input repeats the photo instead of the graph. "-pattern_type none" keeps the "%d" in
  // the path literal, and "-framerate 25" matches the card's rate. The looped input has no end of
  // its own and no limit is written here, so the remaining graph has to end it.
  std::vector<std::string> jedes_mal = {a.ffmpeg.string(), "-y", "-loop", "1", "-framerate", "25", "-f", "image2",
                                         "-pattern_type", "none", "-i", foto.string(), "-filter_complex", graph,
                                         "-map", "[vend]", "-map", "[aend]"};
  // Both files need the same encoder settings, otherwise equal input frames could still decode to
  // different pictures and the checksums below would not match.
  jedes_mal.insert(jedes_mal.end(), X264_OPTIONEN.begin(), X264_OPTIONEN.end());
  jedes_mal.insert(jedes_mal.end(), {"-c:a", "pcm_s16le", vergleich.string()});
  ASSERT_EQ(ausfuehren(jedes_mal, ordner, &fehler), 0)
      << fehler;
  const auto summen = testhilfe::bild_pruefsummen(a.ziel);
  // Two empty lists would also be equal, so the count is checked before the comparison.
  EXPECT_EQ(summen.size(), 100u);
  EXPECT_EQ(summen, testhilfe::bild_pruefsummen(vergleich));
}

TEST(KartenLauf, SponsorKarteMitLogoAusProzentPfad) {
  const fs::path ordner = prozent_ordner("sponsor_karte");
  // The size given here has to agree with the 200x100 picture made on the next line.
  SponsorLogo logo{ordner / (std::string(testhilfe::SPONSOR_UUID_A) + ".png"), testhilfe::SPONSOR_UUID_A, 200, 100};
  bild_ablegen(logo.pfad, "color=c=yellow:s=200x100", ".png");
  const TitelSchriften schriften = titel_schriften_bereitlegen(ordner, SchriftQuelle::system({}));
  struct Fall {
    SponsorRolle rolle;
    std::int64_t n;
    std::int64_t proben;
  };
  // The sample counts follow from the frames: 63 / 25 = 2.52 s times 48000 is 120960, and 75 / 25
  // = 3 s gives 144000.
  for (const Fall& f : {Fall{SponsorRolle::vorspann, 63, 120960}, Fall{SponsorRolle::abspann, 75, 144000}}) {
    const KartenAusgabe a = ausgabe(ordner / "abschnitt_001.mov", f.n);
    // Colon, percent sign and double quotes in the name put the text escaping of the card to work,
    // beside the "%d" in the logo's path.
    const SponsorKarte karte{"Bäckerei: 100% \"Müller\"", std::string("Seit 1901"), logo};
    std::string fehler;
    ASSERT_EQ(ausfuehren(sponsor_karte_befehl(f.rolle, karte, a, schriften), ordner, &fehler), 0) << fehler;
    EXPECT_EQ(testhilfe::bilder_zaehlen(a.ziel), f.n);
    EXPECT_EQ(testhilfe::pcm_proben_zaehlen(a.ziel), f.proben);
    // The yellow logo sits in the middle of the upper half, on the dark card colour.
    const std::string bild = testhilfe::bild_bei(a.ziel, f.n / 2);
    // The pixel lookups below index into this string without a check of their own, so a short
    // frame has to stop the test here.
    ASSERT_EQ(bild.size(), 320u * 180u * 3u);
    // Reads the third byte of the pixel, which is blue. The cast is needed because char may be
    // signed: a value of 200 would then compare as -56 and pass any upper bound.
    const auto pixel = [&](int x, int y) { return static_cast<unsigned char>(bild[(y * 320 + x) * 3 + 2]); };
    // The logo's height on the card depends on the role, so the probed row does too; the column
    // 160 is the middle of the picture for both.
    const int logo_y = f.rolle == SponsorRolle::vorspann ? 65 : 83;
    EXPECT_LT(pixel(160, logo_y), 90) << "yellow has hardly any blue";
    EXPECT_GT(static_cast<unsigned char>(bild[(logo_y * 320 + 160) * 3]), 180) << "but much red";
    EXPECT_LT(static_cast<unsigned char>(bild[(5 * 320 + 5) * 3 + 1]), 40) << "the corner keeps the card colour";
  }
}

// Builds a request with one board picture, inlined as a data address under the key "-", and two
// chance scenes with clip ranges of 1.0 s and 0.6 s. The sponsor part is left to the caller.
json tafel_und_markers(const fs::path& bild) {
  return {{"matchLabel", "Karten"},
          {"settings", {{"showLogos", false}}},
          {"tafel",
           {{"staende", {{"-", testhilfe::daten_adresse(bild)}}},
            {"referenzBreite", 640},
            {"x", 10},
            {"y", 8},
            {"breite", 120},
            {"hoehe", 40}}},
          {"markers", json::array({json{{"type", "chance"}, {"time", 1.0}, {"clipStart", 1.0}, {"clipEnd", 2.0}},
                                   json{{"type", "chance"}, {"time", 3.0}, {"clipStart", 3.0}, {"clipEnd", 3.6}}})}};
}

TEST(KartenLauf, EinzelRenderMitSponsorVorspannUndAbspann) {
  Arbeitsordner register_;
  RenderUmgebung umgebung = testhilfe::test_umgebung("karten_render", register_);
  umgebung.sponsoren_ordner = prozent_ordner("karten_logos");
  const fs::path logo = umgebung.sponsoren_ordner / (std::string(testhilfe::SPONSOR_UUID_C) + ".png");
  bild_ablegen(logo, "color=c=red:s=120x60", ".png");
  const fs::path tafel_bild = testhilfe::neuer_ordner("karten_tafel") / "tafel.png";
  testhilfe::png_machen(tafel_bild, 120, 40, "blue");

  json anfrage = tafel_und_markers(tafel_bild);
  // Three different sponsors in three roles. The third stands on the board only, so it must appear
  // in the clip note without adding frames to the video.
  anfrage["sponsor"] = {{"vorspann", {{"id", testhilfe::SPONSOR_UUID_A}, {"name", "Bäckerei Müller"}, {"textzeile", "Frisch"}, {"logo", logo.string()}}},
                        {"abspann", {{"id", testhilfe::SPONSOR_UUID_B}, {"name", "Verein"}}},
                        {"tafel", {{"id", testhilfe::SPONSOR_UUID_C}, {"logo", logo.string()}}}};
  ffmpeg::ProbeCache cache;
  const fs::path quelle = testhilfe::quellen().pal_stumm;
  // Counted from the request's scenes alone, so whatever the video has beyond this number must be
  // the cards.
  const std::int64_t szenen_bilder = testhilfe::bilder_summe(testhilfe::erwartete_szenen(anfrage, quelle, cache));
  ASSERT_GT(szenen_bilder, 0);

  struct Fall {
    const char* grund;
    json vorspann_name;
    std::int64_t karten_bilder;
    std::vector<std::string> ids;
  };
  // With both cards the video grows by 63 + 75 = 138 frames. With the blank name it grows by 75,
  // and the first sponsor must vanish from the note as well, although its id and logo are still in
  // the request.
  const Fall faelle[] = {
      {"intro and outro", "Bäckerei Müller", 63 + 75, {testhilfe::SPONSOR_UUID_A, testhilfe::SPONSOR_UUID_B, testhilfe::SPONSOR_UUID_C}},
      {"a blank intro name drops the intro", "   ", 75, {testhilfe::SPONSOR_UUID_B, testhilfe::SPONSOR_UUID_C}},
  };
  for (const Fall& f : faelle) {
    anfrage["sponsor"]["vorspann"]["name"] = f.vorspann_name;
    // The switch asks for the older path: cards exist only on the frame-accurate one.
    const RenderErgebnis ergebnis =
        render_highlights({einzel_anfrage_lesen(anfrage), quelle, RenderWeg::alt}, umgebung, cache, {});
    EXPECT_EQ(ergebnis.weg, RenderWeg::genau) << f.grund;
    const fs::path video = umgebung.highlights_ordner / ergebnis.datei;
    testhilfe::pruefe_video(video, szenen_bilder + f.karten_bilder, Bruch(25));
    // The ids are compared as an ordered list: intro, outro, board.
    const json vermerk = json::parse(std::ifstream(lizenz_sidecar_pfad(video)));
    EXPECT_EQ(vermerk.value("sponsor_ids", json()), json(f.ids)) << f.grund << ": " << vermerk.dump();
  }
}

}  // namespace
}  // namespace fieldreel::render
