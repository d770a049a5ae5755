// A single-file render with library music through the music pass, end to end
// with the real ffmpeg: a recording with its frame number drawn in and two
// referee whistles at known times, the grid track fed from local bytes, ziel
// "takt" and ducking "stark". Also the refusals before anything is cut.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>

#include "../ffmpeg/clips.hpp"
#include "ffmpeg/render_fehler.hpp"
#include "music/musik_durchgang.hpp"
#include "musik_ergebnis.hpp"
#include "musik_medien.hpp"
#include "plan_hilfe.hpp"
#include "render/anfrage_form.hpp"
#include "render/begleitdateien.hpp"
#include "render/einzel_render.hpp"
#include "render/genauer_weg.hpp"
#include "render_medien.hpp"

namespace fieldreel::musik {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using Zeilen = std::vector<std::string>;
using test::RASTER_BEAT_S;
using test::RASTER_HOEHEPUNKT_S;
using test::RasterMusik;

// One frame lasts 0.04 s at this rate, which is the tolerance used below for the goal on the
// highlight.
constexpr double FPS = 25.0;
constexpr const char* TRACK_ID = "6f1e2d3c-4b5a-4978-8695-a4b3c2d1e0f9";

// The recording, 320x180: the checks read its frame number and its sound.
const fs::path& aufnahme() {
  // Built on the first call and shared by the tests of this process, because encoding the
  // recording takes far longer than reading it.
  static const fs::path pfad = [] {
    const fs::path datei = testclips::ordner() / "spiel_pfiffe.mp4";
    test::spiel_aufnahme_machen(datei, 320, 180);
    return datei;
  }();
  return pfad;
}

// All times are source seconds, and the clip's window has to enclose the marker's own time.
json marker(const char* typ, double zeit, double von, double bis) {
  return {{"type", typ}, {"time", zeit}, {"clipStart", von}, {"clipEnd", bis}, {"team", "home"}};
}

// The analysis always comes from the same track as the bytes unless a test mixes them on purpose.
// ducking is passed through unchecked, so a test can also send a level that does not exist.
json musik_objekt(const RasterMusik& musik, const char* ducking) {
  return {{"trackId", TRACK_ID},
          {"analyse", musik.analyse},
          {"credit", {{"credit_text", "Musik: Raster von Test"}, {"aenderungshinweis", "gekuerzt"}}},
          {"sync", {{"ziel", "takt"}, {"spielraum", "normal"}}},
          {"ducking", ducking},
          {"original", "leise"}};
}

// All overlays are switched off, so nothing is drawn over the recording's bit boxes, from which
// the checks read the frame numbers.
json anfrage(const json& musik) {
  return {{"matchLabel", "Raster"},
          {"settings", {{"showLogos", false}, {"showScore", false}, {"showClock", false}, {"showTitel", false}}},
          {"markers", test::spiel_marker()},
          {"musik", musik}};
}

// One goal scene of 3 s in the 4-s recording without sound.
json kurze_anfrage(const json& musik) {
  json a = anfrage(musik);
  // Replaces the recording's markers, which lie far beyond the end of a 4-s source.
  a["markers"] = json::array({marker("tor", 2.0, 0.5, 3.5)});
  return a;
}

// The surroundings of one render, together with a record of what it reports. The callbacks hold a
// pointer to this object, so it must not be copied or moved, and it has to outlive the pass that
// uses them; the tests therefore declare it before the MusikDurchgang.
struct Lauf {
  // Stays ahead of umgebung: members are initialised in the order of their declaration, and the
  // constructor hands register_ to the call that makes umgebung.
  render::Arbeitsordner register_;
  render::RenderUmgebung umgebung;
  render::Rueckmeldung rueck;
  Zeilen status;
  Zeilen protokoll;

  explicit Lauf(const std::string& name) : umgebung(testhilfe::test_umgebung(name, register_)) {
    // Keeps the code and drops the details, which is enough to compare the order of the steps.
    rueck.status = [this](const std::string& code, const json&) { status.push_back(code); };
  }

  // The music pass gets the same status callback as the render, so the steps of both land in one
  // list and their order relative to each other can be checked.
  MusikUmfeld umfeld(const fs::path& quelle) {
    return {.ffmpeg = umgebung.ffmpeg,
            .quelle = quelle,
            .status = rueck.status,
            .protokollieren = [this](std::string_view zeile) { protokoll.emplace_back(zeile); }};
  }
};

// Copies the bytes once into shared storage. Every call of the provider then returns the same
// pointer without another copy.
MusikAnbieter aus_bytes(const std::string& bytes) {
  return [geteilt = std::make_shared<const std::string>(bytes)] { return geteilt; };
}

// Needs the 30-s track, because a shorter one without the burst at 20 s would give the goal no
// highlight to meet.
TEST(MusikRender, SchnitteAufDemTaktDuckenImPfiffUndVolleMusikAmTor) {
  const RasterMusik& musik = test::raster_musik(30.0);
  Lauf lauf("musik_render");
  ffmpeg::ProbeCache proben;
  const json a = anfrage(musik_objekt(musik, "stark"));
  MusikDurchgang durchgang(a["musik"], aus_bytes(musik.bytes), lauf.umfeld(aufnahme()));
  const render::RenderErgebnis ergebnis =
      render::render_mit_abschluss({render::einzel_anfrage_lesen(a), aufnahme(), render::RenderWeg::genau},
                                   lauf.umgebung, proben, lauf.rueck, durchgang, render::Rueckfall::verboten);

  // The music is loaded and the plan is made before the first cut, since the plan decides where
  // the cuts are. The sound is mixed only when the sections exist.
  EXPECT_EQ(lauf.status, (Zeilen{"musik_laedt", "schnitte_takt", "rendern", "ton_mischen", "naht_pruefen"}));
  const fs::path video = lauf.umgebung.highlights_ordner / ergebnis.datei;
  const json& plan = durchgang.plan_json();
  // Has to hold before the plan is read further, as an invalid plan need not contain the fields
  // that at() asks for.
  ASSERT_TRUE(plan.value("gueltig", false)) << plan.dump();
  const json& treffer = plan.at("treffer");
  // The expected comment tag is the credit text and the note on changes, joined by a line break.
  const test::MusikBefund befund =
      test::pruefe_musik_video(video, treffer, TRACK_ID, "Musik: Raster von Test\ngekuerzt");

  // The video shows the plan: its cuts where the plan's sections meet, its
  // clicks where the plan's m0 puts the beats, its burst at the highlight.
  std::int64_t bilder = 0;
  // A cut lies where a section begins, except for the first one at frame 0. Sections of 50 and 40
  // frames, for example, give one cut at 50 and 90 frames in all.
  std::vector<std::int64_t> plan_schnitte;
  for (const json& abschnitt : plan.at("abschnitte")) {
    if (bilder > 0) plan_schnitte.push_back(bilder);
    bilder += abschnitt.at("n_bilder").get<std::int64_t>();
  }
  EXPECT_EQ(static_cast<std::int64_t>(befund.nummern.size()), bilder);
  EXPECT_EQ(befund.schnitte, plan_schnitte);
  const double m0 = plan.at("m0").get<double>();
  // m0 is the track's position at the start of the video, so a click at output time p sounds at
  // track time p + m0 and must fall on a multiple of 0.5 s. std::remainder gives the signed
  // distance to the nearest one: 3.499 yields -0.001, where fmod would yield 0.499 and fail the
  // check.
  EXPECT_NEAR(std::remainder(befund.klick_phase_s + m0, RASTER_BEAT_S), 0.0, 0.005);
  // The same sum for the goal: with m0 at 11.5 s, a goal shown at 8.5 s meets the burst at 20.0 s.
  EXPECT_NEAR(m0 + befund.tor_s, RASTER_HOEHEPUNKT_S, 1.0 / FPS);

  std::ifstream begleit(render::sidecar_pfad(video));
  ASSERT_TRUE(begleit) << "no .musik.json beside the video";
  // Parsed with the type that keeps the order of keys. The plain json type sorts them by name, and
  // the order check below would then say nothing about the file.
  const render::GeordnetesJson sidecar = render::GeordnetesJson::parse(begleit);
  ASSERT_TRUE(sidecar.is_object());
  Zeilen reihenfolge;
  for (const auto& [schluessel, wert] : sidecar.items()) reihenfolge.push_back(schluessel);
  // Guards the iterator arithmetic in the next line, which would run past the end with fewer than
  // four keys.
  ASSERT_GE(reihenfolge.size(), 4u);
  EXPECT_EQ(Zeilen(reihenfolge.begin(), reihenfolge.begin() + 4), (Zeilen{"format", "version", "erstellt", "track_id"}))
      << "written in the companion's own order";
  EXPECT_EQ(sidecar["track_id"], TRACK_ID);
  EXPECT_EQ(sidecar["ducking"], "stark");
  // Converted to the plain type so that the counts are compared by content, whatever order their
  // keys were written in.
  EXPECT_EQ(json(sidecar["treffer"]), treffer);
  Zeilen namen;
  for (const auto& e : fs::directory_iterator(lauf.umgebung.highlights_ordner)) namen.push_back(e.path().filename());
  // A directory is listed in no particular order. The exact comparison that follows also shows
  // that no temporary file stays beside the two results.
  std::sort(namen.begin(), namen.end());
  EXPECT_EQ(namen, (Zeilen{ergebnis.datei, ergebnis.datei + ".musik.json"}));
}

// Music bytes in the order ffmpeg writes them without faststart: mdat first.
const std::string& musik_ohne_faststart() {
  static const std::string bytes = [] {
    const fs::path datei = testclips::ordner() / "ohne_faststart.m4a";
    testclips::erzeugen({"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100:duration=3", "-c:a", "aac",
                         datei.string()});
    return test::datei_inhalt(datei);
  }();
  return bytes;
}

// Each row fails at a different stage: no provider, a provider without data, a provider that
// throws, bytes in the wrong box order, a plan that does not work out, and an unknown setting. A
// RenderFehler from the provider keeps its code and text, while any other exception becomes
// musik_nicht_geladen with its message after "Fehler: ".
TEST(MusikRender, FehlerBeimLadenEndenDenAuftragVorDemErstenSchnitt) {
  const RasterMusik& musik = test::raster_musik(8.0);
  struct Fall {
    const char* name;
    MusikAnbieter anbieter;
    json musik;
    const char* code;
    // Compared as a prefix, so details that follow may change without breaking the row.
    const char* text;  // the start of the text
  };
  // In the row "Musik zu kurz" bytes and analysis both come from the 1-s track, so they agree with
  // each other and only the 3-s scene is too long for them.
  const std::vector<Fall> faelle = {
      {"ohne Quelle", {}, musik_objekt(musik, "stark"), "musik_nicht_geladen", "keine Musikquelle"},
      {"leere Bytes", aus_bytes(""), musik_objekt(musik, "stark"), "musik_nicht_geladen", "keine Musikdaten"},
      {"kein Zeiger", [] { return MusikBytes{}; }, musik_objekt(musik, "stark"), "musik_nicht_geladen",
       "keine Musikdaten"},
      {"Pruefsumme", [] () -> MusikBytes { throw ffmpeg::RenderFehler("musik_pruefsumme", "SHA-256 weicht ab"); },
       musik_objekt(musik, "stark"), "musik_pruefsumme", "SHA-256 weicht ab"},
      {"anderer Fehler", [] () -> MusikBytes { throw std::runtime_error("kaputt"); }, musik_objekt(musik, "stark"),
       "musik_nicht_geladen", "Fehler: kaputt"},
      {"mdat vor moov", aus_bytes(musik_ohne_faststart()), musik_objekt(musik, "stark"), "musik_unvollstaendig",
       "moov nicht vor mdat"},
      {"Musik zu kurz", aus_bytes(test::raster_musik(1.0).bytes), musik_objekt(test::raster_musik(1.0), "stark"),
       "musik_zu_kurz", "Plan ungueltig: zu_kurz"},
      {"unbekannte Stufe", aus_bytes(musik.bytes), musik_objekt(musik, "laut"), "musik_ungueltig",
       "ducking/original"},
  };
  for (const Fall& f : faelle) {
    // A fresh run for each row, so the status list and the output folder start out with nothing
    // from the row before.
    Lauf lauf(std::string("musik_fehler_") + f.name);
    ffmpeg::ProbeCache proben;
    const json a = kurze_anfrage(f.musik);
    MusikDurchgang durchgang(a["musik"], f.anbieter, lauf.umfeld(testhilfe::quellen().pal_stumm));
    try {
      render::render_mit_abschluss({render::einzel_anfrage_lesen(a), testhilfe::quellen().pal_stumm, render::RenderWeg::genau},
                                   lauf.umgebung, proben, lauf.rueck, durchgang, render::Rueckfall::verboten);
      ADD_FAILURE() << f.name << ": rendered";
    } catch (const ffmpeg::RenderFehler& fehler) {
      EXPECT_EQ(fehler.code, f.code) << f.name << ": " << fehler.text;
      EXPECT_TRUE(fehler.text.starts_with(f.text)) << f.name << ": " << fehler.text;
    }
    // The status "rendern" marks the start of cutting. Together with the untouched output folder
    // it shows that a failure costs no encoding and leaves no partial video.
    EXPECT_EQ(std::count(lauf.status.begin(), lauf.status.end(), "rendern"), 0) << f.name << ": a section was cut";
    EXPECT_TRUE(fs::is_empty(lauf.umgebung.highlights_ordner)) << f.name;
  }
}

// Covers the reading of the settings without a render: refused values first, then the defaults,
// then a request that sets everything.
TEST(MusikEinstellungen, PruefenUndErgaenzen) {
  const json analyse = test::analyse();
  // The smallest object that is accepted; what it leaves out has to be filled in.
  const json gut{{"trackId", "t1"}, {"analyse", analyse}};
  // Works on a copy of gut, so each row differs from an accepted request in exactly one key.
  const auto mit = [&](const char* schluessel, json wert) {
    json m = gut;
    m[schluessel] = std::move(wert);
    return m;
  };
  struct Fall {
    const char* name;
    json musik;
    const char* text;
  };
  const std::vector<Fall> abgewiesen = {
      {"ducking laut", mit("ducking", "laut"), "ducking/original"},
      {"ducking Zahl", mit("ducking", 3), "ducking/original"},
      {"original halb", mit("original", "halb"), "ducking/original"},
      {"ziel unbekannt", mit("sync", {{"ziel", "irgendwo"}}), "Unbekanntes ziel"},
      {"spielraum unbekannt", mit("sync", {{"spielraum", "riesig"}}), "Unbekannter spielraum"},
      {"sync Text", mit("sync", "takt"), "sync"},
      {"ohne Analyse", mit("analyse", nullptr), "analyse/trackId"},
      {"leere trackId", mit("trackId", ""), "analyse/trackId"},
      {"trackId Zahl", mit("trackId", 7), "analyse/trackId"},
  };
  for (const Fall& f : abgewiesen) {
    try {
      musik_einstellungen(f.musik, QuellTon::vorhanden);
      ADD_FAILURE() << f.name << ": accepted";
    } catch (const ffmpeg::RenderFehler& fehler) {
      EXPECT_EQ(fehler.code, CODE_MUSIK_UNGUELTIG) << f.name;
      EXPECT_TRUE(fehler.text.starts_with(f.text)) << f.name << ": " << fehler.text;
    }
  }
  const MusikEinstellungen standard = musik_einstellungen(mit("ducking", ""), QuellTon::vorhanden);
  EXPECT_EQ(standard.mix.ducking, "aus");
  EXPECT_EQ(standard.mix.original, "leise");
  EXPECT_EQ(standard.sync.ziel, "takt");
  // The mix carries its own copy of the planner's limit, and the two must not drift apart.
  EXPECT_EQ(standard.mix.verlaengern_max, standard.sync.verlaengern_max);

  // The level is written with a capital letter here and has to come out in lower case, because the
  // later steps compare it as text.
  json voll = mit("ducking", "Stark");
  voll["original"] = "aus";
  voll["sync"] = {{"ziel", "beat"}, {"spielraum", "weit"}, {"verlaengern_max", 9}};
  const MusikEinstellungen e = musik_einstellungen(voll, QuellTon::vorhanden);
  EXPECT_EQ(e.mix.ducking, "stark");
  EXPECT_EQ(e.mix.original, "aus");
  EXPECT_EQ(e.sync.ziel, "beat");
  EXPECT_EQ(e.sync.spielraum, "weit");
  EXPECT_EQ(e.sync.verlaengern_max, 0.6) << "spielraum weit's own; the request's verlaengern_max is not taken";
  EXPECT_EQ(e.mix.verlaengern_max, 0.6) << "the events are read as wide as the planner may widen";
  EXPECT_EQ(musik_einstellungen(voll, QuellTon::fehlt).mix.ducking, "aus") << "a source without sound is never ducked";
}

// The request asks for "stark", but the decision follows the source: without match sound there is
// no whistle to make room for. The companion file must then record the level that was applied and
// not the one requested.
TEST(MusikRender, QuelleOhneTonWirdNieGeduckt) {
  const RasterMusik& musik = test::raster_musik(8.0);
  Lauf lauf("musik_stumm");
  ffmpeg::ProbeCache proben;
  const fs::path quelle = testhilfe::quellen().pal_stumm;
  const json a = kurze_anfrage(musik_objekt(musik, "stark"));
  MusikDurchgang durchgang(a["musik"], aus_bytes(musik.bytes), lauf.umfeld(quelle));
  const render::RenderErgebnis ergebnis =
      render::render_mit_abschluss({render::einzel_anfrage_lesen(a), quelle, render::RenderWeg::genau},
                                   lauf.umgebung, proben, lauf.rueck, durchgang, render::Rueckfall::verboten);
  const fs::path video = lauf.umgebung.highlights_ordner / ergebnis.datei;
  std::ifstream begleit(render::sidecar_pfad(video));
  ASSERT_TRUE(begleit);
  EXPECT_EQ(json::parse(begleit)["ducking"], "aus") << "the mix that was used";
  // The source has no audio stream, so the stereo stream found here can only come from the music.
  EXPECT_EQ(testhilfe::ton_strom(video), "aac,48000,2") << "the music is there";
}

// Sponsor cards with music: the planner keeps them as fixed sections of their
// own length at the start and the end, the video has exactly the plan's
// frames, and the cards carry no match sound (the music runs on through them).
TEST(MusikRender, SponsorKartenSindFesteAbschnitte) {
  const RasterMusik& musik = test::raster_musik(30.0);
  Lauf lauf("musik_karten");
  ffmpeg::ProbeCache proben;
  json a = anfrage(musik_objekt(musik, "stark"));
  // Adds one card before the scenes and one after them; the scenes themselves are the same as in
  // the first test.
  a["sponsor"] = {{"vorspann", {{"name", "Bäckerei"}}}, {"abspann", {{"name", "Förderverein"}}}};
  MusikDurchgang durchgang(a["musik"], aus_bytes(musik.bytes), lauf.umfeld(aufnahme()));
  const render::RenderErgebnis ergebnis =
      render::render_mit_abschluss({render::einzel_anfrage_lesen(a), aufnahme(), render::RenderWeg::genau},
                                   lauf.umgebung, proben, lauf.rueck, durchgang, render::Rueckfall::verboten);
  const json& plan = durchgang.plan_json();
  ASSERT_TRUE(plan.value("gueltig", false)) << plan.dump();
  const json& abschnitte = plan.at("abschnitte");
  // Two cards and at least one scene. With fewer sections, front() and back() could not both be
  // cards around a scene.
  ASSERT_GE(abschnitte.size(), 3u) << plan.dump();
  // At 25 frames a second, 63 frames are 2.52 s and the 75 of the closing card are 3 s. The
  // planner may stretch scenes to reach a beat, but not these.
  EXPECT_EQ(abschnitte.front().at("n_bilder"), 63) << abschnitte.front().dump();
  EXPECT_EQ(abschnitte.back().at("n_bilder"), 75) << abschnitte.back().dump();
  std::int64_t bilder = 0;
  for (const json& abschnitt : abschnitte) bilder += abschnitt.at("n_bilder").get<std::int64_t>();
  const fs::path video = lauf.umgebung.highlights_ordner / ergebnis.datei;
  // Counts the frames of the finished file, so a frame lost or doubled where sections are joined
  // would show up.
  EXPECT_EQ(testhilfe::bilder_zaehlen(video), bilder);
  EXPECT_EQ(testhilfe::ton_strom(video), "aac,48000,2");
  // The cards are drawn on their dark colour, the scenes show the grey recording.
  const auto ecke_gruen = [&](std::int64_t index) {
    const std::string bild = testhilfe::bild_bei(video, index);
    EXPECT_EQ(bild.size(), 320u * 180u * 3u) << index;
    return bild.size() < 3 ? -1 : static_cast<int>(static_cast<unsigned char>(bild[(5 * 320 + 5) * 3 + 1]));
  };
  // Frame 30 lies inside the opening card, which covers 0 to 62, and frame 70 shortly after it.
  // Counting 30 back from the end lands inside the 75 frames of the closing card, however long the
  // scenes are.
  EXPECT_LT(ecke_gruen(30), 40) << "intro card";
  EXPECT_GT(ecke_gruen(70), 90) << "first scene";
  EXPECT_LT(ecke_gruen(bilder - 30), 40) << "outro card";
}

}  // namespace
}  // namespace fieldreel::musik
