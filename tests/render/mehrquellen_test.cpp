// The render over several recordings end to end through the real ffmpeg:
// title cards between games, recordings of other sizes and rates, files gone
// missing, and personal videos. Clips are made by the test with lavfi.

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>

#include "ffmpeg/ffmpeg_lauf.hpp"
#include "ffmpeg/render_fehler.hpp"
#include "ffmpeg_hilfe.hpp"
#include "render/abschnitt_befehl.hpp"
#include "render/abschnitt_filter.hpp"
#include "render/anfrage_form.hpp"
#include "render/begleitdateien.hpp"
#include "render/mehrquellen.hpp"
#include "render/segment_filter.hpp"
#include "render_medien.hpp"

namespace fieldreel::render {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using szenen::Bruch;

// A recording of `sekunden` s: a moving test picture with a tone.
fs::path aufnahme(const fs::path& ordner, const std::string& name, const std::string& groesse, int fps, int sekunden,
                  const std::string& bild = "testsrc2") {
  const fs::path ziel = ordner / name;
  const std::string dauer = std::to_string(sekunden);
  // The first option of a lavfi source follows "=", further ones follow ":". So "testsrc2" becomes
  // "testsrc2=s=320x180:r=25:d=4", while "color=c=gray" already has an option and continues with
  // ":s=320x180".
  const std::string trenner = bild.find('=') == std::string::npos ? "=" : ":";
  testhilfe::medien_erzeugen({"-f", "lavfi", "-i", bild + trenner + "s=" + groesse + ":r=" + std::to_string(fps) + ":d=" + dauer,
                              "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000:duration=" + dauer, "-c:v",
                              "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest",
                              ziel.string()});
  return ziel;
}

// The moment of the goal equals the start of its clip, both in seconds of the recording's own
// file.
json tor(double von, double bis) {
  return json{{"type", "tor"}, {"team", "home"}, {"time", von}, {"clipStart", von}, {"clipEnd", bis}};
}

// Only the file name goes into the request. The full paths are handed to the job in a separate
// list, which has to match the files in number.
json datei(const fs::path& pfad, json markers) {
  return json{{"src", pfad.filename().string()}, {"markers", std::move(markers)}};
}

// The games form over one game per recording, each with one goal scene 1.0–2.0 s.
json spiele_anfrage(const std::vector<fs::path>& aufnahmen, const std::vector<std::string>& titel) {
  json spiele = json::array();
  for (std::size_t i = 0; i < aufnahmen.size(); ++i) {
    json spiel{{"dateien", json::array({datei(aufnahmen[i], json::array({tor(1.0, 2.0)}))})}};
    // The list of titles may be shorter than the list of recordings; games beyond its end get no
    // title at all.
    if (i < titel.size()) spiel["titel"] = {{"oben", titel[i]}, {"unten", "Saison"}};
    spiele.push_back(std::move(spiel));
  }
  return json{{"umfang", "wettbewerb"}, {"matchLabel", "Saison"}, {"spiele", spiele}, {"settings", {{"showLogos", false}}}};
}

// Everything a render needs besides request and recordings. `register_` must stay declared before
// `umgebung`, because the constructor passes it on while `umgebung` is being initialised.
struct Umgebung {
  Arbeitsordner register_;
  RenderUmgebung umgebung;
  ffmpeg::ProbeCache proben;
  Rueckmeldung rueck;
  explicit Umgebung(const std::string& name) : umgebung(testhilfe::test_umgebung(name, register_)) {}

  RenderErgebnis rendern(const json& anfrage, const std::vector<fs::path>& quellen) {
    // Each render gets a new final step, while the probe cache and the feedback object are shared
    // by the renders of one test.
    AbschlussOhneMusik abschluss;
    return run_mehrquellen_job({anfrage, quellen}, umgebung, proben, rueck, abschluss);
  }
  // Tells whether a file with the working prefix "_rendering_" is left in the highlights folder,
  // which must not be the case after a finished or a failed job.
  bool hat_arbeitsnamen() const {
    for (const auto& eintrag : fs::directory_iterator(umgebung.highlights_ordner)) {
      if (eintrag.path().filename().string().rfind("_rendering_", 0) == 0) return true;
    }
    return false;
  }
};

// The frames the single-file render cuts of the same goal scene in this recording alone.
std::int64_t einzeln_bilder(const fs::path& quelle, ffmpeg::ProbeCache& proben) {
  // Gives the tests an expected length that does not come from the code for several recordings. It
  // holds for the scene from 1.0 s to 2.0 s that spiele_anfrage puts into every game.
  const json anfrage{{"markers", json::array({tor(1.0, 2.0)})}};
  return testhilfe::bilder_summe(testhilfe::erwartete_szenen(anfrage, quelle, proben));
}

// Mean brightness of an RGB24 frame inside a rectangle.
double helligkeit(const std::string& bild, int breite, int x0, int y0, int x1, int y1) {
  // Compares with an all-zero frame of the same size, which is black in RGB24, so the mean
  // difference is the brightness itself.
  return testhilfe::unterschied(bild, std::string(bild.size(), '\0'), breite, x0, y0, x1, y1);
}

TEST(MehrquellenRender, TiteltafelnVorJedemSpiel) {
  Umgebung u("mehrquellen_titeltafel");
  const fs::path ordner = testhilfe::neuer_ordner("mehrquellen_titeltafel_quellen");
  const std::vector<fs::path> quellen{aufnahme(ordner, "hin.mp4", "320x180", 25, 4),
                                      aufnahme(ordner, "rueck.mp4", "320x180", 25, 4)};
  json anfrage = spiele_anfrage(quellen, {"Hinspiel", "Rueckspiel"});
  anfrage["zwischentitel"] = "titeltafel";

  const RenderErgebnis ergebnis = u.rendern(anfrage, quellen);
  const fs::path video = u.umgebung.highlights_ordner / ergebnis.datei;
  const std::int64_t szene1 = einzeln_bilder(quellen[0], u.proben);
  const std::int64_t szene2 = einzeln_bilder(quellen[1], u.proben);
  // Each title card lasts 50 frames, which is 2 s at 25 fps, and there is one for each of the two
  // games.
  testhilfe::pruefe_video(video, szene1 + szene2 + 2 * 50, Bruch(25));
  EXPECT_FALSE(u.hat_arbeitsnamen());

  // Card, scene, card, scene: each card is black around its title.
  const std::string karte1 = testhilfe::bild_bei(video, 25);
  // The second card starts after the first card and the first scene, at 50 + szene1; 25 frames
  // further is its middle.
  const std::string karte2 = testhilfe::bild_bei(video, 50 + szene1 + 25);
  const std::string szene = testhilfe::bild_bei(video, 50 + szene1 / 2);
  for (const std::string* karte : {&karte1, &karte2}) {
    // The limit is 2.0 and not zero, because encoding may leave slight noise in a black area.
    EXPECT_LT(helligkeit(*karte, 320, 0, 0, 40, 20), 2.0) << "the card's corner is black";
    EXPECT_GT(helligkeit(*karte, 320, 0, 0, 320, 180), 2.0) << "the card shows its title";
  }
  // Both cards share the lower line "Saison", so the difference has to come from the upper one.
  EXPECT_GT(testhilfe::unterschied(karte1, karte2, 320, 0, 0, 320, 180), 0.5) << "each card has its own title";
  EXPECT_GT(helligkeit(szene, 320, 0, 0, 40, 20), 20.0) << "the scene between the cards is the recording";
}

// One game in three files: the first holds the kick-off, the second continues
// the first half without one, the third holds the second-half kick-off. The
// clock of the video reads 45:00 at that kick-off: the first frame of the last
// section is compared with the same overlay drawn with a fixed clock text.
TEST(MehrquellenRender, UhrUeberDreiDateien) {
  Umgebung u("mehrquellen_uhr");
  const fs::path ordner = testhilfe::neuer_ordner("mehrquellen_uhr_quellen");
  // A plain gray picture without motion, so frames of one recording differ only in what the
  // overlay draws on them.
  const std::vector<fs::path> quellen{aufnahme(ordner, "eins.mp4", "320x180", 25, 3, "color=c=gray"),
                                      aufnahme(ordner, "zwei.mp4", "320x180", 25, 3, "color=c=gray"),
                                      aufnahme(ordner, "drei.mp4", "320x180", 25, 3, "color=c=gray")};
  // In the third file the chance starts at 1.0 s, the same time as the kick-off there, so the
  // first frame of its section is the one that must read 45:00.
  const json chance{{"type", "chance"}, {"time", 1.0}, {"clipStart", 1.0}, {"clipEnd", 1.4}};
  const json anpfiff{{"type", "anpfiff"}, {"time", 1.0}};
  const json anfrage{
      {"umfang", "spiel"},
      {"settings", {{"showLogos", false}, {"showTitel", false}}},
      {"spiele", json::array({{{"dateien", json::array({datei(quellen[0], json::array({json{{"type", "anpfiff"}, {"time", 0.2}}, chance})),
                                                        datei(quellen[1], json::array({chance})),
                                                        datei(quellen[2], json::array({anpfiff, chance}))})}}})}};
  const RenderErgebnis ergebnis = u.rendern(anfrage, quellen);
  const fs::path video = u.umgebung.highlights_ordner / ergebnis.datei;

  // Plans the scenes again from the same request to learn the common axis and the sections, since
  // the render returns only its result.
  const MehrquellenSzenen szenen = szenen_mehrquellen(anfrage, quellen, u.umgebung.ffmpeg, u.proben);
  const Bruch fps(25);
  const szenen::Abschnitt& letzter = szenen.szenen.abschnitte.back();
  // The last section ends with the video, so its first frame is the total number of frames minus
  // its own.
  const std::int64_t index = testhilfe::bilder_summe(szenen.szenen) - letzter.n_bilder();
  const double v2 = szenen.achse.dateien[2].von_s;
  // Turns the frame on the common axis into a frame of the third file by taking off the file's
  // start, rounded to the 25 fps raster. The reference picture is read directly from that file and
  // needs the local number.
  const std::int64_t k_lokal = letzter.s_bild - (szenen::sekunden_bruch(v2) * fps).gerundet();
  const szenen::Segment segment{(Bruch(letzter.s_bild) / fps).als_double(), (Bruch(letzter.e_bild) / fps).als_double()};
  // The base is the axis time at which the clock would read zero. The kick-off lies at v2 + 1.0
  // and stands for 2700 s, or 45:00, so the base is v2 + 1.0 - 2700.
  const double basis = uhr_basis_abschnitt(szenen.achse, 2, segment.start, 2700);
  EXPECT_NEAR(basis, v2 + 1.0 - 2700, 1e-6);

  const fs::path ref_ordner = testhilfe::neuer_ordner("mehrquellen_uhr_ref");
  const json einzeln{{"settings", {{"showLogos", false}, {"resolution", "original"}}}};
  // Prepares the overlay at the size of the recordings and with the same logo setting, so the
  // reference has the layout of the video.
  const AuftragVorbereitung v = _auftrag_vorbereiten(einzel_anfrage_lesen(einzeln), Groesse{320, 180}, ref_ordner,
                                                     std::nullopt, u.umgebung.schriften);
  const std::string graph = _abschnitt_filter(v, segment, 2, {}, basis, ref_ordner, "[vq]", false).graph;
  const std::string uhr = uhr_ausdruck(segment.start, basis);
  // The reference needs this exact expression in the graph, because a fixed text is to be drawn in
  // its place. Without a match every reference would show the same running clock.
  ASSERT_NE(graph.find(uhr), std::string::npos);
  // Draws the third file's frame with the given clock text. The colon in the text is escaped by
  // the caller, as it would otherwise end the option.
  auto referenz = [&](const std::string& text) {
    return testhilfe::bild_mit_uhrtext(quellen[2], Bruch(k_lokal) / fps, graph, uhr, text, ref_ordner);
  };
  // The clock's pixels: where "45:00" and "88:88" drawn over the same frame differ.
  const std::string recht = referenz("45\\:00");
  const std::string acht = referenz("88\\:88");
  // Starts as an inverted box, so the first differing pixel sets all four edges. The right and
  // lower edges are exclusive, hence the + 1 below.
  int x0 = 320, y0 = 180, x1 = 0, y1 = 0;
  for (int y = 0; y < 180; ++y) {
    for (int x = 0; x < 320; ++x) {
      const std::size_t i = (static_cast<std::size_t>(y) * 320 + static_cast<std::size_t>(x)) * 3;
      // Compares the three bytes of one pixel. Where both references agree, the pixel says nothing
      // about the clock and would only dilute the mean difference.
      if (recht.compare(i, 3, acht, i, 3) == 0) continue;
      x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x + 1), y1 = std::max(y1, y + 1);
    }
  }
  // If no pixel differed, the box would still be inverted, with 320 against 0, and the comparisons
  // below would measure nothing.
  ASSERT_LT(x0, x1) << "the clock text changes the picture";
  const std::string im_video = testhilfe::bild_bei(video, index);
  // Limited to the clock's box, because over the whole frame a single wrong digit would hardly
  // change the mean.
  const double richtig = testhilfe::unterschied(im_video, recht, 320, x0, y0, x1, y1);
  EXPECT_LT(richtig, 8.0) << "the clock region " << x0 << "," << y0 << " to " << x1 << "," << y1;
  // The wrong texts are a clock that is one half too far and clocks one second off either way.
  // Each must fit at least three times worse than the right one, which also rules out a limit that
  // any text would meet.
  for (const char* falsch : {"90\\:00", "45\\:01", "44\\:59"}) {
    EXPECT_GT(testhilfe::unterschied(im_video, referenz(falsch), 320, x0, y0, x1, y1), 3 * richtig) << falsch;
  }
}

// "einblendung" draws every game's title over its first scene, "ohne" only the
// first game's: the two videos agree in game 1 and differ in game 2.
TEST(MehrquellenRender, EinblendungZeigtJedenSpieltitel) {
  Umgebung u("mehrquellen_einblendung");
  const fs::path ordner = testhilfe::neuer_ordner("mehrquellen_einblendung_quellen");
  const std::vector<fs::path> quellen{aufnahme(ordner, "a.mp4", "320x180", 25, 3, "color=c=gray"),
                                      aufnahme(ordner, "b.mp4", "320x180", 25, 3, "color=c=gray")};
  std::vector<fs::path> videos;
  // Renders the same request twice with only this setting changed, so any difference between the
  // two videos comes from the titles.
  for (const char* art : {"einblendung", "ohne"}) {
    json anfrage = spiele_anfrage(quellen, {"Erstes Spiel", "Zweites Spiel"});
    anfrage["zwischentitel"] = art;
    videos.push_back(u.umgebung.highlights_ordner / u.rendern(anfrage, quellen).datei);
  }
  const std::int64_t szene1 = einzeln_bilder(quellen[0], u.proben);
  const auto unterschied_bei = [&](std::int64_t index) {
    return testhilfe::unterschied(testhilfe::bild_bei(videos[0], index), testhilfe::bild_bei(videos[1], index), 320, 0,
                                  0, 320, 180);
  };
  // Frame 12 is about half a second into the scene. The same distance into the second scene is
  // used below, after the szene1 frames of the first.
  EXPECT_LT(unterschied_bei(12), 0.5) << "both show the first game's title";
  EXPECT_GT(unterschied_bei(szene1 + 12), 2.0) << "only einblendung shows the second game's title";
}

TEST(MehrquellenRender, KleinsteHoeheBeiVerschiedenenGroessen) {
  Umgebung u("mehrquellen_groessen");
  const fs::path ordner = testhilfe::neuer_ordner("mehrquellen_groessen_quellen");
  // Both recordings are 16:9, so they may be combined. The smaller one comes second, which shows
  // that the height is not simply taken from the first file.
  const std::vector<fs::path> quellen{aufnahme(ordner, "gross.mp4", "1920x1080", 25, 3),
                                      aufnahme(ordner, "klein.mp4", "1280x720", 25, 3)};
  const RenderErgebnis ergebnis = u.rendern(spiele_anfrage(quellen, {"Spiel"}), quellen);
  const fs::path video = u.umgebung.highlights_ordner / ergebnis.datei;
  // A new cache makes sure that the size is read from the finished video.
  ffmpeg::ProbeCache frisch;
  const ffmpeg::ProbeErgebnis probe = frisch.quelle_fuer_schnitt(u.umgebung.ffmpeg, video);
  EXPECT_EQ(probe.breite, 1280);
  EXPECT_EQ(probe.hoehe, 720);
  testhilfe::pruefe_video(video, einzeln_bilder(quellen[0], u.proben) + einzeln_bilder(quellen[1], u.proben), Bruch(25));
}

TEST(MehrquellenRender, AndereBildrateWirdAufDasRasterGeschnitten) {
  Umgebung u("mehrquellen_raten");
  const fs::path ordner = testhilfe::neuer_ordner("mehrquellen_raten_quellen");
  // The order matters: the first file sets the frame raster of the whole video.
  const std::vector<fs::path> quellen{aufnahme(ordner, "fuenfzig.mp4", "320x180", 50, 3),
                                      aufnahme(ordner, "fuenfundzwanzig.mp4", "320x180", 25, 3)};
  const RenderErgebnis ergebnis = u.rendern(spiele_anfrage(quellen, {}), quellen);
  const fs::path video = u.umgebung.highlights_ordner / ergebnis.datei;
  // Both scenes are cut on the first file's 50-fps raster: 1 s each.
  const std::int64_t szene = einzeln_bilder(quellen[0], u.proben);
  // One second on the 50 fps raster is 50 frames. The scene from the 25 fps recording has to fill
  // 50 frames as well, so the video has 100.
  EXPECT_EQ(szene, 50);
  testhilfe::pruefe_video(video, 2 * szene, Bruch(50));
  ffmpeg::ProbeCache frisch;
  EXPECT_EQ(frisch.quelle_fuer_schnitt(u.umgebung.ffmpeg, video).fps, 50.0);
}

TEST(MehrquellenRender, AbgelehnteQuellen) {
  Umgebung u("mehrquellen_abgelehnt");
  const fs::path ordner = testhilfe::neuer_ordner("mehrquellen_abgelehnt_quellen");
  const fs::path breit = aufnahme(ordner, "breit.mp4", "1920x1080", 5, 2, "color=c=gray");
  // 1440x1080 is 4:3 while 1920x1080 is 16:9. The heights are equal, so only the aspect ratio can
  // be the reason for the refusal.
  const fs::path schmal = aufnahme(ordner, "schmal.mp4", "1440x1080", 5, 2, "color=c=gray");
  const fs::path geloescht = aufnahme(ordner, "geloescht.mp4", "320x180", 25, 2);
  // The path stays in the list and in the request, so the job finds the file gone only when it
  // looks for it.
  fs::remove(geloescht);
  struct Fall {
    const char* grund;
    std::vector<fs::path> quellen;
    json anfrage;
    const char* code;
    std::string text;
  };
  // Each case pairs the paths handed to the job with its request. In the third they disagree on
  // purpose: two files in the request, one path beside it.
  const std::vector<Fall> faelle{
      {"aspect ratios differ", {breit, schmal}, spiele_anfrage({breit, schmal}, {}), "quellen_uneinheitlich",
       "Seitenverhaeltnis 1440x1080 passt nicht zu 1920x1080"},
      {"recording deleted after acceptance", {breit, geloescht}, spiele_anfrage({breit, geloescht}, {}), "quelle_fehlt",
       "Video nicht gefunden: geloescht.mp4"},
      {"fewer paths than files", {breit}, spiele_anfrage({breit, schmal}, {}), "quelle_fehlt",
       "Dateien und Pfade passen nicht zusammen"},
      {"no games", {breit}, json{{"umfang", "spiel"}, {"spiele", json::array()}}, "keine_szenen",
       "Keine Tor-, Chance-, Aktion- oder eigenen Szenen in dieser Gruppe."},
  };
  for (const Fall& fall : faelle) {
    try {
      u.rendern(fall.anfrage, fall.quellen);
      // Reached only if the render did not throw. It records the failure without leaving the loop,
      // so the other cases still run.
      ADD_FAILURE() << fall.grund << ": rendered";
    } catch (const ffmpeg::RenderFehler& fehler) {
      EXPECT_EQ(fehler.code, fall.code) << fall.grund;
      EXPECT_EQ(fehler.text, fall.text) << fall.grund;
    }
    // Every refusal has to leave the highlights folder without a working file, whichever check
    // raised it.
    EXPECT_FALSE(u.hat_arbeitsnamen()) << fall.grund;
  }
}

TEST(MehrquellenRender, PersoenlichesVideo) {
  Umgebung u("mehrquellen_persoenlich");
  const fs::path ordner = testhilfe::neuer_ordner("mehrquellen_persoenlich_quellen");
  const std::vector<fs::path> quellen{aufnahme(ordner, "spiel.mp4", "320x180", 25, 3)};
  json anfrage = spiele_anfrage(quellen, {"Pokal"});
  anfrage["umfang"] = "spiel";
  anfrage["persoenlich"] = true;
  anfrage["spielerId"] = "spieler-7";
  anfrage["spielerName"] = "Mia Muster";
  // The player's name stands in two fields of the request, and the check at the end covers both.
  anfrage["titelOben"] = "Mia Muster";
  // This date becomes the middle part of the file name.
  anfrage["spiele"][0]["datum"] = "2026-05-17";

  const RenderErgebnis ergebnis = u.rendern(anfrage, quellen);
  // The name ends in four random-looking characters from a set that leaves out l, o, 0 and 1. It
  // contains neither the player's name nor the title.
  EXPECT_TRUE(std::regex_match(ergebnis.datei, std::regex("Persoenlich_2026-05-17_[a-km-np-z2-9]{4}\\.mp4")))
      << ergebnis.datei;
  const fs::path video = u.umgebung.highlights_ordner / ergebnis.datei;
  const auto vermerk = lies_lizenz_sidecar(video);
  ASSERT_TRUE(vermerk.has_value());
  EXPECT_EQ(vermerk->value("persoenlich", false), true) << vermerk->dump();
  // The note identifies the player by id only. The search for "Mia" goes over the whole dump, so
  // the name must not turn up under any key.
  EXPECT_EQ(vermerk->value("spielerId", ""), "spieler-7") << vermerk->dump();
  EXPECT_EQ(vermerk->dump().find("Mia"), std::string::npos) << vermerk->dump();
}

TEST(MehrquellenAnfrage, PersoenlichNormiertDenTitel) {
  const json anfrage{{"umfang", "spiel"},
                     {"persoenlich", true},
                     {"titelOben", "Mia Muster"},
                     {"spiele", json::array({{{"titel", {{"oben", "Pokal"}, {"unten", "FC A - FC B"}}}}})}};
  const json normiert = auftrag_normiert(anfrage);
  // The request's own title line is dropped, and the upper line of the game's title is replaced by
  // a fixed text. The lower line stays, as it names the teams.
  EXPECT_FALSE(normiert.contains("titelOben"));
  EXPECT_EQ(normiert["spiele"][0]["titel"], (json{{"oben", "DEINE HIGHLIGHTS"}, {"unten", "FC A - FC B"}}));
  json ohne_unten = anfrage;
  // Without an upper line and with a number as the lower one, the result is still a complete
  // title: the fixed text above and an empty string below.
  ohne_unten["spiele"][0]["titel"] = {{"unten", 3}};
  EXPECT_EQ(auftrag_normiert(ohne_unten)["spiele"][0]["titel"], (json{{"oben", "DEINE HIGHLIGHTS"}, {"unten", ""}}));
  // The personal flag is still set here. The wider scope alone is enough for the request to come
  // back unchanged, so the rewrite needs the flag together with the scope "spiel".
  json wettbewerb = anfrage;
  wettbewerb["umfang"] = "wettbewerb";
  EXPECT_EQ(auftrag_normiert(wettbewerb), wettbewerb) << "only a personal request changes";
}

}  // namespace
}  // namespace fieldreel::render
