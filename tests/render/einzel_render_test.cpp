// The single-file render end to end through the real ffmpeg: frame and sample
// counts of the finished video, its AAC track and faststart layout, the score
// bar at the goal frame, the clock at the second kick-off, the seam check, the
// working names after success and failure, the fall-back path and cancelling.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <mutex>

#include "ffmpeg/ffmpeg_lauf.hpp"
#include "ffmpeg/render_fehler.hpp"
#include "ffmpeg_hilfe.hpp"
#include "render/abschnitt_befehl.hpp"
#include "render/abschnitt_filter.hpp"
#include "render/anfrage_form.hpp"
#include "render/auftrag.hpp"
#include "render/einzel_render.hpp"
#include "render/genauer_weg.hpp"
#include "render/mp4_boxen.hpp"
#include "render/segment_filter.hpp"
#include "render/spiel_angaben.hpp"
#include "render_medien.hpp"
#include "scenes/szenen_objekt.hpp"

namespace fieldreel::render {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using szenen::Bruch;

// The rate stays an exact ratio, because 30000/1001 has no finite decimal form and frame numbers
// are turned into times by dividing by it.
const Bruch NTSC(30000, 1001);

// The marker's own time is also the start of its clip. The extra keys are merged last, so a key
// already set here would be overwritten by them.
json marker(const char* typ, double start, double ende, json extra = json::object()) {
  json m{{"type", typ}, {"time", start}, {"clipStart", start}, {"clipEnd", ende}};
  m.update(extra);
  return m;
}

// Goals for both sides, a chance, a custom type, an excluded action and two kick-offs.
json spiel_anfrage() {
  // The second kick-off and the last goal's clip both start at 4.8, so the first frame of the last
  // section should show the clock just as the second half begins. Kick-offs carry no clip times.
  return json{{"matchLabel", "Nord gegen Süd"},
              {"teams", {{"home", "FC Nordstadt"}, {"away", "SV Süd"}}},
              {"titel", {{"oben", "Test"}, {"unten", "Saison"}}},
              {"settings", {{"showLogos", false}}},
              {"markers", json::array({
                              json{{"type", "anpfiff"}, {"time", 0.2}},
                              marker("tor", 0.5, 3.0, {{"team", "home"}}),  // counts at 1.0
                              marker("chance", 3.3, 3.8),
                              marker("custom", 4.0, 4.4, {{"customTypeName", "Parade"}}),
                              marker("aktion", 4.45, 4.7, {{"excluded", true}}),
                              json{{"type", "anpfiff"}, {"time", 4.8}},
                              marker("tor", 4.8, 6.0, {{"team", "away"}}),
                          })}};
}

// One test's private surroundings: its folders, the callbacks handed to the render and the status
// codes these collect. The register stands before umgebung because members are initialised in
// declaration order and the constructor passes it on. The status callback holds this, so the
// object has to stay where it was built; the mutex already rules out copying.
struct Umgebung {
  Arbeitsordner arbeitsordner_register;
  RenderUmgebung umgebung;
  std::vector<std::string> status;
  std::mutex lock;  // guards status
  Rueckmeldung rueck;

  explicit Umgebung(const std::string& name) : umgebung(testhilfe::test_umgebung(name, arbeitsordner_register)) {
    rueck.status = [this](const std::string& code, const json&) {
      std::lock_guard<std::mutex> halten(lock);
      status.push_back(code);
    };
  }
  // Directory iteration has no fixed order, so the names are sorted to let a test compare the
  // whole list.
  std::vector<std::string> namen(const fs::path& ordner) const {
    std::vector<std::string> liste;
    for (const auto& e : fs::directory_iterator(ordner)) liste.push_back(e.path().filename().string());
    std::sort(liste.begin(), liste.end());
    return liste;
  }
  // Calling rfind with position 0 matches only at the start of the name, so this is a prefix test.
  bool hat_arbeitsnamen() const {
    for (const std::string& n : namen(umgebung.highlights_ordner)) {
      if (n.rfind("_rendering_", 0) == 0) return true;
    }
    return false;
  }
  // Counts whatever lies directly in the cache folder. The tests expect 0 after a success and 1
  // after a failure without fall-back.
  std::size_t arbeitsordner() const { return namen(umgebung.cache_ordner).size(); }
};

using testhilfe::erwartete_szenen;
using testhilfe::pruefe_video;

// Runs the exact path once and checks the file, the status order and the folders, then single
// pictures of the finished video. The expected frame count comes from the scenes object built from
// the same request, not from what the render reports.
TEST(EinzelRender, GenauerWegMitToreUhrUndNaht) {
  Umgebung u("einzel_genau");
  ffmpeg::ProbeCache cache;
  const fs::path quelle = testhilfe::quellen().ntsc_ton;
  const json anfrage = spiel_anfrage();
  std::vector<double> fortschritt;
  u.rueck.fortschritt = [&](double p) { fortschritt.push_back(p); };
  const RenderErgebnis ergebnis =
      render_highlights({einzel_anfrage_lesen(anfrage), quelle, RenderWeg::genau}, u.umgebung, cache, u.rueck);

  const szenen::SzenenObjekt szenen = erwartete_szenen(anfrage, quelle, cache);
  // Seven markers less one excluded action and two kick-offs leave four sections. This has to be
  // an ASSERT, since sections 0 and 3 are indexed below.
  ASSERT_EQ(szenen.abschnitte.size(), 4u);  // the excluded action is not cut
  const std::int64_t gesamt = testhilfe::bilder_summe(szenen);
  EXPECT_EQ(ergebnis.weg, RenderWeg::genau);
  // The label "Nord gegen Süd" shows up with its spaces and the umlaut replaced by underscores.
  // Only the start of the name is compared, the rest is left open.
  EXPECT_EQ(ergebnis.datei.rfind("Highlights_Nord_gegen_S_d_", 0), 0u) << ergebnis.datei;
  const fs::path video = u.umgebung.highlights_ordner / ergebnis.datei;
  pruefe_video(video, gesamt, NTSC);
  ASSERT_TRUE(ergebnis.naht);
  EXPECT_TRUE(ergebnis.naht->ok);
  EXPECT_EQ(ergebnis.naht->bilder, gesamt);
  // Comparing the whole list fixes the order of the steps and also proves that no fall-back was
  // reported.
  EXPECT_EQ(u.status, (std::vector<std::string>{"rendern", "ton_mischen", "naht_pruefen"}));
  EXPECT_FALSE(u.hat_arbeitsnamen());
  EXPECT_EQ(u.arbeitsordner(), 0u);
  EXPECT_EQ(u.namen(u.umgebung.highlights_ordner), std::vector<std::string>{ergebnis.datei});
  ASSERT_FALSE(fortschritt.empty());
  EXPECT_TRUE(std::is_sorted(fortschritt.begin(), fortschritt.end()));
  EXPECT_EQ(fortschritt.back(), 100);

  // The score bar's score column (scale 0.5: x 33…62, y 7…26) changes exactly at
  // the goal's frame: source frame 30 (1.001 s) is the first at or after 1.0 s.
  const auto& erster = szenen.abschnitte[0];
  // Frame 29 lies at about 0.968 s, still before the goal. Subtracting the section's first source
  // frame gives the position inside the section, which is also the position in the video because
  // this section opens it. With s_bild at 15, for example, the goal would be at video frame 15.
  const std::int64_t tor_bild = 30 - erster.s_bild;
  const std::string vor2 = testhilfe::bild_bei(video, tor_bild - 2);
  const std::string vor = testhilfe::bild_bei(video, tor_bild - 1);
  const std::string bei = testhilfe::bild_bei(video, tor_bild);
  // Three bytes per pixel. A picture of another size would make the box comparisons below
  // meaningless, so the test stops here.
  ASSERT_EQ(bei.size(), 320u * 180u * 3u);
  // The two frames before the goal give the baseline: movement and encoding noise stay below 1.5
  // in this box, so a jump above 4.0 at the next frame must come from the new score.
  EXPECT_LT(testhilfe::unterschied(vor2, vor, 320, 33, 7, 62, 26), 1.5);
  EXPECT_GT(testhilfe::unterschied(vor, bei, 320, 33, 7, 62, 26), 4.0);

  // The clock reads 45:00 at the second kick-off: the first frame of the last
  // section is compared with the same overlay drawn with the text "45:00"
  // (clock column at scale 0.5: x 93…123).
  const auto& letzter = szenen.abschnitte[3];
  // The last section ends with the video, so the total less its length is the index of its first
  // frame.
  const std::int64_t index = gesamt - letzter.n_bilder();
  const fs::path ref_ordner = testhilfe::neuer_ordner("einzel_genau_ref");
  const AuftragVorbereitung v = _auftrag_vorbereiten(einzel_anfrage_lesen(anfrage), Groesse{320, 180}, ref_ordner,
                                                     std::nullopt, u.umgebung.schriften);
  const SpielAngaben spiel = spiel_angaben(einzel_anfrage_lesen(anfrage), 8.0);
  // The frame numbers are divided by the rate as exact fractions and become doubles only at the
  // end, so no rounding builds up on the way.
  const szenen::Segment segment{(Bruch(letzter.s_bild) / NTSC).als_double(),
                                (Bruch(letzter.e_bild) / NTSC).als_double()};
  const double basis = uhr_basis_raster(spiel, letzter.s_bild, NTSC);
  // The basis is the source time at which the clock would read zero. The second half starts at 45
  // minutes, which is 2700 s, so source second 4.8 less the basis gives 2700 and reads 45:00.
  EXPECT_NEAR(basis, 4.8 - 2700, 1e-9);
  const std::string graph = _abschnitt_filter(v, segment, 3, spiel.tor_markers, basis, ref_ordner, "[vq]").graph;
  const std::string uhr = uhr_ausdruck(segment.start, basis);
  // The reference pictures need this expression in the graph, as it is what the fixed text stands
  // in for. If it were absent, the three references could not differ as intended.
  ASSERT_NE(graph.find(uhr), std::string::npos);
  auto referenz = [&](const std::string& text) {
    return testhilfe::bild_mit_uhrtext(quelle, Bruch(letzter.s_bild) / NTSC, graph, uhr, text, ref_ordner);
  };
  const std::string im_video = testhilfe::bild_bei(video, index);
  // The backslash reaches ffmpeg, where a bare colon would separate filter options. The
  // neighbouring readings, one second later and one earlier, serve as counter-checks.
  const double richtig = testhilfe::unterschied(im_video, referenz("45\\:00"), 320, 93, 7, 123, 26);
  const double falsch = testhilfe::unterschied(im_video, referenz("45\\:01"), 320, 93, 7, 123, 26);
  const double frueher = testhilfe::unterschied(im_video, referenz("44\\:59"), 320, 93, 7, 123, 26);
  EXPECT_LT(richtig, 3.0);
  // The limit is relative because the video went through lossy encoding and the right text does
  // not match perfectly either. A wrong second must differ more than twice as much.
  EXPECT_GT(falsch, 2 * richtig) << richtig;
  EXPECT_GT(frueher, 2 * richtig) << richtig;
}

// The exact path must also keep its frame count with a source without sound and one with a
// variable frame rate. The request has no teams, title or kick-offs, and its chance lasts only
// 0.04 s, a single frame at 25 frames per second.
TEST(EinzelRender, StummeUndVariableQuellen) {
  struct Fall {
    const char* name;
    fs::path quelle;
  };
  const std::vector<Fall> faelle = {{"stumm", testhilfe::quellen().pal_stumm}, {"vfr", testhilfe::quellen().vfr_ton}};
  for (const Fall& f : faelle) {
    SCOPED_TRACE(f.name);
    Umgebung u(std::string("einzel_") + f.name);
    ffmpeg::ProbeCache cache;
    const json anfrage{{"markers", json::array({marker("tor", 0.3, 1.0, {{"team", "home"}}), marker("chance", 1.5, 1.54),
                                                marker("aktion", 2.0, 3.2)})}};
    const RenderErgebnis ergebnis =
        render_highlights({einzel_anfrage_lesen(anfrage), f.quelle, RenderWeg::genau}, u.umgebung, cache, u.rueck);
    const szenen::SzenenObjekt szenen = erwartete_szenen(anfrage, f.quelle, cache);
    const std::int64_t gesamt = testhilfe::bilder_summe(szenen);
    EXPECT_EQ(ergebnis.weg, RenderWeg::genau);
    // The rate is taken from the scenes object, because the two sources need not share one.
    pruefe_video(u.umgebung.highlights_ordner / ergebnis.datei, gesamt, szenen.fps);
    ASSERT_TRUE(ergebnis.naht);
    EXPECT_TRUE(ergebnis.naht->ok) << ergebnis.naht->als_json().dump();
    EXPECT_FALSE(u.hat_arbeitsnamen());
  }
}

// A final step that leaves a half-written working file behind and fails.
class KaputterAbschluss final : public Abschluss {
 public:
  // Passes the work on to the ordinary final step, so that the sections are made normally and the
  // failure comes only at the very end.
  std::vector<szenen::Abschnitt> abschnitte(const szenen::SzenenObjekt& s, const KartenAbbildung& achse,
                                            ffmpeg::Fortschritt& f) override {
    return ohne.abschnitte(s, achse, f);
  }
  void abschliessen(const AbschlussAngaben& a) override {
    // The temporary stream is closed at the end of this statement, so the partial file is on disk
    // before the exception leaves.
    std::ofstream(a.ziel) << "halb";
    throw ffmpeg::RenderFehler(ffmpeg::CODE_RENDER_FEHLER, "Platte kaputt");
  }
  std::optional<GeordnetesJson> begleitdatei() const override { return std::nullopt; }
  AbschlussOhneMusik ohne;
};

TEST(EinzelRender, FehlschlagOhneRueckfallLaesstKeinenArbeitsnamen) {
  Umgebung u("einzel_fehler");
  ffmpeg::ProbeCache cache;
  KaputterAbschluss kaputt;
  const EinzelAuftrag auftrag{einzel_anfrage_lesen(spiel_anfrage()), testhilfe::quellen().pal_stumm, RenderWeg::genau};
  try {
    // With the fall-back forbidden, the error must reach the caller with its code and text
    // unchanged.
    render_mit_abschluss(auftrag, u.umgebung, cache, u.rueck, kaputt, Rueckfall::verboten);
    FAIL() << "kein Fehler";
  } catch (const ffmpeg::RenderFehler& fehler) {
    EXPECT_EQ(fehler.code, "render_fehler");
    EXPECT_EQ(fehler.text, "Platte kaputt");
  }
  EXPECT_FALSE(u.hat_arbeitsnamen());
  EXPECT_TRUE(u.namen(u.umgebung.highlights_ordner).empty());
  EXPECT_EQ(u.arbeitsordner(), 1u);  // kept for diagnosis
  EXPECT_EQ(std::count(u.status.begin(), u.status.end(), "render_rueckfall"), 0);
}

// The same failing step, but with the fall-back allowed: the render must deliver a video by the
// older path and report the change. The result then carries no seam check, and the frame count is
// only required to be above zero.
TEST(EinzelRender, RueckfallAufDenAltenWeg) {
  Umgebung u("einzel_rueckfall");
  ffmpeg::ProbeCache cache;
  KaputterAbschluss kaputt;
  const EinzelAuftrag auftrag{einzel_anfrage_lesen(spiel_anfrage()), testhilfe::quellen().ntsc_ton, RenderWeg::genau};
  const RenderErgebnis ergebnis = render_mit_abschluss(auftrag, u.umgebung, cache, u.rueck, kaputt, Rueckfall::erlaubt);
  EXPECT_EQ(ergebnis.weg, RenderWeg::alt);
  EXPECT_FALSE(ergebnis.naht);
  EXPECT_NE(std::find(u.status.begin(), u.status.end(), "render_rueckfall"), u.status.end());
  const fs::path video = u.umgebung.highlights_ordner / ergebnis.datei;
  EXPECT_GT(testhilfe::bilder_zaehlen(video), 0);
  EXPECT_EQ(testhilfe::ton_strom(video).rfind("aac,", 0), 0u);  // the older path keeps the source's rate
  EXPECT_FALSE(u.hat_arbeitsnamen());
  EXPECT_EQ(u.arbeitsordner(), 0u);  // both working folders removed after success
}

TEST(EinzelRender, AlterWegWennAbgeschaltet) {
  Umgebung u("einzel_alt");
  ffmpeg::ProbeCache cache;
  const RenderErgebnis ergebnis =
      render_highlights({einzel_anfrage_lesen(spiel_anfrage()), testhilfe::quellen().pal_stumm, RenderWeg::alt},
                        u.umgebung, cache, u.rueck);
  EXPECT_EQ(ergebnis.weg, RenderWeg::alt);
  EXPECT_GT(testhilfe::bilder_zaehlen(u.umgebung.highlights_ordner / ergebnis.datei), 0);
  // The older path was asked for directly, so nothing fell back and the code must not appear.
  EXPECT_EQ(std::count(u.status.begin(), u.status.end(), "render_rueckfall"), 0);
  EXPECT_FALSE(u.hat_arbeitsnamen());
}

// Cancelling and having nothing to cut are final answers. Neither may start the older path, which
// would otherwise render against the user's wish or fail for the same reason.
TEST(EinzelRender, AbbruchUndKeineSzenenOhneRueckfall) {
  struct Fall {
    const char* name;
    json anfrage;
    bool abbrechen;
    const char* code;
  };
  json nur_ausgeschlossen = spiel_anfrage();
  for (auto& m : nur_ausgeschlossen["markers"]) m["excluded"] = true;
  const std::vector<Fall> faelle = {{"abbruch", spiel_anfrage(), true, "abgebrochen"},
                                    {"keine_szenen", nur_ausgeschlossen, false, "keine_szenen"}};
  for (const Fall& f : faelle) {
    SCOPED_TRACE(f.name);
    Umgebung u(std::string("einzel_") + f.name);
    ffmpeg::ProbeCache cache;
    // Answers yes from the first query on, so the render is cancelled at its first check.
    if (f.abbrechen) u.rueck.abbruch = [] { return true; };
    try {
      render_highlights({einzel_anfrage_lesen(f.anfrage), testhilfe::quellen().pal_stumm, RenderWeg::genau}, u.umgebung,
                        cache, u.rueck);
      // ADD_FAILURE lets the loop go on to the next case, whereas FAIL would leave the test.
      ADD_FAILURE() << "kein Fehler";
    } catch (const ffmpeg::RenderFehler& fehler) {
      EXPECT_EQ(fehler.code, f.code);
    }
    EXPECT_EQ(std::count(u.status.begin(), u.status.end(), "render_rueckfall"), 0);
    EXPECT_FALSE(u.hat_arbeitsnamen());
  }
}

// A request with music must be refused before any work begins: no status is reported and no
// working folder is left.
TEST(EinzelRender, MusikWirdAbgewiesen) {
  Umgebung u("einzel_musik");
  ffmpeg::ProbeCache cache;
  json anfrage = spiel_anfrage();
  anfrage["musik"] = {{"trackId", "t1"}};
  EXPECT_THROW(render_highlights({einzel_anfrage_lesen(anfrage), testhilfe::quellen().pal_stumm, RenderWeg::genau},
                                 u.umgebung, cache, u.rueck),
               ffmpeg::RenderFehler);
  EXPECT_TRUE(u.status.empty());
  EXPECT_EQ(u.arbeitsordner(), 0u);
}

}  // namespace
}  // namespace fieldreel::render
