// The highlight worker: one job after another, progress and hints as the
// render reports them, failures as failed jobs with narrowed codes, the worker
// surviving every kind of failure, the render path and the final hint.

#include "ffmpeg/render_fehler.hpp"
#include "warteschlangen_umgebung.hpp"

namespace fieldreel::test {
namespace {

using render::RenderWeg;

// Adds nothing to the environment; it gives the tests below their suite name.
class Warteschlange : public WarteschlangenUmgebung {};

// Follows one job through the list. The gates "eins" and "zwei" hold the scripted render still, so
// the list is read at known points instead of racing the worker.
TEST_F(Warteschlange, JobWartetLaeuftMitSteigendemFortschrittUndIstFertig) {
  // Progress is shown with one decimal: 12.34 reads as 12.3 and 56.78 as 56.8. The last value,
  // 99.96, lies behind the second gate, so the test next reads the progress when the job has
  // ended.
  render_->drehbuch("Spiel", Drehbuch{{status("rendern"), fortschritt(12.34), schranke("eins"), fortschritt(56.78),
                                        status("ton_mischen"), schranke("zwei"), fortschritt(99.96)},
                                       Ende::datei,
                                       "Highlights_Spiel_20250101_120000.mp4"});
  const std::string id = ws().einreihen(auftrag("Spiel")).value();

  // The worker has not been started, so the job is certain to be still waiting here.
  json wartend = job(id).value();
  EXPECT_EQ(wartend["status"], "queued");
  EXPECT_EQ(wartend["progress"], 0.0);
  EXPECT_EQ(wartend["kind"], "highlight");
  EXPECT_EQ(wartend["matchLabel"], "Spiel");
  EXPECT_TRUE(wartend["resultFile"].is_null());
  EXPECT_FALSE(ws().hat_laufenden_job());

  ws().starten();
  // ASSERT, because without the arrival at the gate the values read below would depend on timing.
  ASSERT_TRUE(render_->angekommen("eins"));
  json erster = job(id).value();
  EXPECT_EQ(erster["status"], "running");
  EXPECT_DOUBLE_EQ(erster["progress"].get<double>(), 12.3);
  EXPECT_EQ(erster["hinweisCode"], "rendern");
  EXPECT_EQ(erster["renderWeg"], "v2");
  EXPECT_TRUE(ws().hat_laufenden_job());

  render_->oeffnen("eins");
  ASSERT_TRUE(render_->angekommen("zwei"));
  json zweiter = job(id).value();
  EXPECT_EQ(zweiter["status"], "running");
  EXPECT_DOUBLE_EQ(zweiter["progress"].get<double>(), 56.8);
  EXPECT_GT(zweiter["progress"].get<double>(), erster["progress"].get<double>());
  EXPECT_EQ(zweiter["hinweisCode"], "ton_mischen");

  render_->oeffnen("zwei");
  abwarten();
  json fertig = job(id).value();
  EXPECT_EQ(fertig["status"], "done");
  // Success sets the full 100 whatever the render reported last, and the ordinary hint
  // "ton_mischen" from the second reading is cleared.
  EXPECT_EQ(fertig["progress"], 100.0);
  EXPECT_EQ(fertig["resultFile"], "Highlights/Highlights_Spiel_20250101_120000.mp4");
  EXPECT_TRUE(fertig["hinweisCode"].is_null());
  EXPECT_TRUE(fertig["error"].is_null());
  EXPECT_TRUE(fertig["fehlerCode"].is_null());
  EXPECT_TRUE(fertig["musik"].is_null());
  EXPECT_EQ(fertig["musikNennungFehlt"], false);
  EXPECT_EQ(fertig["createdAt"], wartend["createdAt"]);
  EXPECT_FALSE(ws().hat_laufenden_job());
}

// The page refuses to rename a recording that a waiting or running job reads:
// the job list names the recording from the moment the job is accepted.
TEST_F(Warteschlange, WartenderUndLaufenderJobNennenIhreAufnahme) {
  render_->drehbuch("Spiel", Drehbuch{{status("rendern"), schranke("eins")}, Ende::datei, "Highlights_Spiel.mp4"});
  jobs::RenderAuftrag auftrag_a = auftrag("Spiel");
  auftrag_a.anfrage["groupId"] = "g-7";
  auftrag_a.anfrage["groupName"] = "Nr. 7";
  const std::string id = ws().einreihen(std::move(auftrag_a)).value();
  // The comparison covers the whole object, so quelle must hold exactly these three keys, both
  // while waiting and while running.
  const json erwartet{{"src", "A.mp4"}, {"groupId", "g-7"}, {"groupName", "Nr. 7"}};
  EXPECT_EQ(job(id).value()["quelle"], erwartet);

  ws().starten();
  ASSERT_TRUE(render_->angekommen("eins"));
  EXPECT_EQ(job(id).value()["status"], "running");
  EXPECT_EQ(job(id).value()["quelle"], erwartet);
  // Without opening the gate the render would not finish and abwarten() would have nothing to wait
  // for but its end.
  render_->oeffnen("eins");
  abwarten();
}

// The worker runs before either job exists, so this also covers jobs that arrive at an idle and at
// a busy queue.
TEST_F(Warteschlange, ZweiterJobWartetBisDerErsteFertigIst) {
  render_->drehbuch("Erster", Drehbuch{{schranke("erster")}, Ende::datei, "erster.mp4"});
  render_->drehbuch("Zweiter", Drehbuch{{}, Ende::datei, "zweiter.mp4"});
  ws().starten();
  const std::string erster = ws().einreihen(auftrag("Erster")).value();
  // The second job is added once the first is inside its render; otherwise the states checked
  // below would not be settled.
  ASSERT_TRUE(render_->angekommen("erster"));
  const std::string zweiter = ws().einreihen(auftrag("Zweiter")).value();

  const std::vector<json> liste = ws().liste();
  // Guards the two index accesses that follow.
  ASSERT_GE(liste.size(), 2u);
  EXPECT_EQ(liste[0]["id"], erster);  // creation order
  EXPECT_EQ(liste[1]["id"], zweiter);
  EXPECT_EQ(liste[0]["status"], "running");
  EXPECT_EQ(liste[1]["status"], "queued");
  EXPECT_EQ(render_->aufrufe(), std::vector<std::string>{"Erster"});

  render_->oeffnen("erster");
  abwarten();
  EXPECT_EQ(job(erster).value()["status"], "done");
  EXPECT_EQ(job(zweiter).value()["status"], "done");
  EXPECT_EQ(render_->aufrufe(), (std::vector<std::string>{"Erster", "Zweiter"}));
  // The order of calls alone would not rule out an overlap; the highest number of simultaneous
  // renders does.
  EXPECT_EQ(render_->hoechstens_gleichzeitig(), 1);
}

// One way for a render to fail: ende selects how it ends, code and text are what it is given, and
// the erwarteter_ pair is what the job list has to show.
struct FehlerFall {
  const char* name;
  Ende ende;
  std::string code, text;
  std::string erwarteter_code, erwarteter_text;
  // GoogleTest finds this by argument-dependent lookup and prints the case's name instead of the
  // raw bytes of the struct.
  friend void PrintTo(const FehlerFall& fall, std::ostream* aus) { *aus << fall.name; }
};

class Fehlschlag : public WarteschlangenUmgebung, public ::testing::WithParamInterface<FehlerFall> {};

// Both jobs are queued before the start, so the second can end as "done" only if the worker
// outlives the first one's failure.
TEST_P(Fehlschlag, WirdFehlerhafterJobUndDerArbeiterMachtWeiter) {
  const FehlerFall& fall = GetParam();
  Drehbuch buch{{status("rendern"), fortschritt(40)}, fall.ende};
  buch.fehler_code = fall.code;
  buch.fehler_text = fall.text;
  render_->drehbuch("Kaputt", buch);
  render_->drehbuch("Danach", Drehbuch{{}, Ende::datei, "danach.mp4"});
  const std::string kaputt = ws().einreihen(auftrag("Kaputt")).value();
  const std::string danach = ws().einreihen(auftrag("Danach")).value();
  ws().starten();
  abwarten();

  const json fehler = job(kaputt).value();
  EXPECT_EQ(fehler["status"], "error");
  EXPECT_EQ(fehler["fehlerCode"], fall.erwarteter_code);
  EXPECT_EQ(fehler["error"], fall.erwarteter_text);
  EXPECT_TRUE(fehler["hinweisCode"].is_null());
  EXPECT_TRUE(fehler["hinweisWerte"].is_null());
  EXPECT_TRUE(fehler["resultFile"].is_null());
  // A failed job keeps the progress it had reached, while its hint "rendern" is cleared.
  EXPECT_EQ(fehler["progress"], 40.0);
  EXPECT_EQ(job(danach).value()["status"], "done");
}

// Known codes pass unchanged; an unknown or empty one is narrowed to render_fehler but keeps its
// text. If the text is empty, the code takes its place. Other exceptions also get render_fehler,
// with their message, the type name if there is none, or a fixed text when the thrown value is no
// standard exception.
INSTANTIATE_TEST_SUITE_P(
    Arten, Fehlschlag,
    ::testing::Values(
        FehlerFall{"KeineSzenen", Ende::render_fehler, "keine_szenen", "Keine Szenen.", "keine_szenen", "Keine Szenen."},
        FehlerFall{"MusikZuKurz", Ende::render_fehler, "musik_zu_kurz", "zu kurz", "musik_zu_kurz", "zu kurz"},
        FehlerFall{"FremderCode", Ende::render_fehler, "unbekannt_xyz", "seltsam", "render_fehler", "seltsam"},
        FehlerFall{"LeererCode", Ende::render_fehler, "", "ohne Code", "render_fehler", "ohne Code"},
        FehlerFall{"LeererText", Ende::render_fehler, "quelle_fehlt", "", "quelle_fehlt", "quelle_fehlt"},
        FehlerFall{"Laufzeitfehler", Ende::ausnahme_laufzeit, "", "Platte weg", "render_fehler", "Platte weg"},
        FehlerFall{"AusnahmeOhneText", Ende::ausnahme_leer, "", "", "render_fehler", "std::logic_error"},
        FehlerFall{"FremdeAusnahme", Ende::ausnahme_fremd, "", "", "render_fehler", "Unbekannter Fehler"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Warteschlange, ErgebnisOhneDateiIstEinFehlschlag) {
  Drehbuch buch{{}, Ende::datei, "nie_geschrieben.mp4"};
  // The scripted render returns normally and names a file it never wrote, so success depends on
  // the file being there and not on the return alone.
  buch.datei_schreiben = false;
  render_->drehbuch("Leer", buch);
  const std::string id = ws().einreihen(auftrag("Leer")).value();
  ws().starten();
  abwarten();
  const json fehler = job(id).value();
  EXPECT_EQ(fehler["status"], "error");
  EXPECT_EQ(fehler["fehlerCode"], "render_fehler");
  EXPECT_EQ(fehler["error"], "Ergebnis fehlt: nie_geschrieben.mp4");
}

TEST_F(Warteschlange, RueckstrichImNamenWirdSchraegstrich) {
  // The C++ literal holds a single backslash. The list shows it as a forward slash, which makes
  // the result a path below Highlights/.
  render_->drehbuch("Unter", Drehbuch{{}, Ende::datei, "unter\\x.mp4"});
  const std::string id = ws().einreihen(auftrag("Unter")).value();
  ws().starten();
  abwarten();
  EXPECT_EQ(job(id).value()["resultFile"], "Highlights/unter/x.mp4");
}

TEST_F(Warteschlange, GleicheAnfrageZweimalGibtZweiJobs) {
  ws().starten();
  jobs::RenderAuftrag eins = auftrag("Gleich");
  jobs::RenderAuftrag zwei = eins;
  // The copy carries the first job's id as well, so it needs its own before both can stand in the
  // list. Equal content is no reason to merge them.
  zwei.job_id = jobs::neue_job_id();
  const std::string a = ws().einreihen(eins).value();
  const std::string b = ws().einreihen(zwei).value();
  abwarten();
  EXPECT_NE(a, b);
  EXPECT_EQ(job(a).value()["status"], "done");
  EXPECT_EQ(job(b).value()["status"], "done");
  EXPECT_EQ(render_->aufrufe().size(), 2u);
}

TEST_F(Warteschlange, AuftragOhneIdBekommtEine) {
  jobs::RenderAuftrag ohne = auftrag("OhneId");
  ohne.job_id.clear();
  const std::string id = ws().einreihen(ohne).value();
  // 36 characters is the length of a UUID in text form: 32 hex digits and 4 hyphens.
  EXPECT_EQ(id.size(), 36u);
  EXPECT_TRUE(job(id).has_value());
}

TEST_F(Warteschlange, NahtabweichungBleibtAlsHinweisMitWerten) {
  const json befund{{"ok", false}, {"bilder", 99}, {"erwartet", 100}, {"abweichungen", 1}};
  // Progress reported after the seam hint must not wipe it. Unlike "rendern" or "ton_mischen",
  // this hint outlives the successful end, and its values appear a second time as nahtBefund.
  render_->drehbuch("Naht", Drehbuch{{status("naht_pruefen"), status("naht_abweichung", befund), fortschritt(98)},
                                      Ende::datei,
                                      "naht.mp4"});
  const std::string id = ws().einreihen(auftrag("Naht")).value();
  ws().starten();
  abwarten();
  const json fertig = job(id).value();
  EXPECT_EQ(fertig["status"], "done");
  EXPECT_EQ(fertig["hinweisCode"], "naht_abweichung");
  EXPECT_EQ(fertig["hinweisWerte"], befund);
  EXPECT_EQ(fertig["nahtBefund"], befund);
}

TEST_F(Warteschlange, RueckfallSetztAltenWegUndBleibtAlsHinweis) {
  // The values after the file name say that the file is written, that there is no error code or
  // text, and that the render reports the old path as the one it took.
  render_->drehbuch("Rueck", Drehbuch{{status("rendern"), status("render_rueckfall")}, Ende::datei, "rueck.mp4",
                                       true, "", "", RenderWeg::alt});
  const std::string id = ws().einreihen(auftrag("Rueck")).value();
  ws().starten();
  abwarten();
  const json fertig = job(id).value();
  EXPECT_EQ(fertig["renderWeg"], "alt");
  EXPECT_EQ(fertig["hinweisCode"], "render_rueckfall");
  // The fallback status came without values, so nothing may be filled in here, and a seam finding
  // belongs to the seam hint alone.
  EXPECT_TRUE(fertig["hinweisWerte"].is_null());
  EXPECT_TRUE(fertig["nahtBefund"].is_null());
}

TEST_F(Warteschlange, SchalterAusGibtAltenWegOhneRueckfallHinweis) {
  render_->drehbuch("Alt", Drehbuch{{status("rendern")}, Ende::datei, "alt.mp4", true, "", "", RenderWeg::alt});
  // Replaces the queue, so it has to come before the first einreihen(). The scripts stay valid
  // because they belong to render_, not to the queue.
  neue_warteschlange([] { return false; });
  const std::string id = ws().einreihen(auftrag("Alt")).value();
  ws().starten();
  abwarten();
  const json fertig = job(id).value();
  EXPECT_EQ(fertig["renderWeg"], "alt");
  // The old path was chosen by the switch, not reached by a fallback, so "alt" alone must not
  // produce the hint.
  EXPECT_TRUE(fertig["hinweisCode"].is_null());
  EXPECT_EQ(render_->schalter(), std::vector<RenderWeg>{RenderWeg::alt});
}

// Two kinds of job show "v2" even with the switch off: one with a sponsor card and one of the form
// spiele. The list is read at the gates, while the render is still running and has not yet
// returned its own path.
TEST_F(Warteschlange, SchalterAusAberSponsorkarteOderSpieleFormNehmenGenauenWeg) {
  render_->drehbuch("Karte", Drehbuch{{schranke("karte")}, Ende::datei, "karte.mp4"});
  render_->drehbuch("Spiele", Drehbuch{{schranke("spiele")}, Ende::datei, "spiele.mp4"});
  neue_warteschlange([] { return false; });
  jobs::RenderAuftrag karte = auftrag("Karte");
  // One filled card is enough; the other is explicitly null.
  karte.anfrage["sponsor"] = {{"vorspann", {{"name", "Bäckerei"}}}, {"tafel", nullptr}};
  jobs::RenderAuftrag spiele = auftrag("Spiele");
  spiele.form = jobs::AnfrageForm::spiele;
  spiele.umfang = "wettbewerb";
  const std::string k = ws().einreihen(karte).value();
  const std::string s = ws().einreihen(spiele).value();
  ws().starten();
  ASSERT_TRUE(render_->angekommen("karte"));
  EXPECT_EQ(job(k).value()["renderWeg"], "v2");
  render_->oeffnen("karte");
  ASSERT_TRUE(render_->angekommen("spiele"));
  const json laufend = job(s).value();
  EXPECT_EQ(laufend["renderWeg"], "v2");
  EXPECT_EQ(laufend["umfang"], "wettbewerb");
  render_->oeffnen("spiele");
  abwarten();
  // The key is left out entirely for a job without umfang, rather than being shown as null.
  EXPECT_FALSE(job(k).value().contains("umfang"));
  // The switch itself is passed on as it is.
  EXPECT_EQ(render_->schalter(), (std::vector<RenderWeg>{RenderWeg::alt, RenderWeg::alt}));
}

TEST_F(Warteschlange, AnhaltenBrichtDenLaufendenJobAbUndWartendeBleiben) {
  // This script ends through cancellation alone; its step announces itself as "abbruch", which the
  // test waits for before stopping the queue.
  render_->drehbuch("Lang", Drehbuch{{abbruch_abwarten()}});
  const std::string lang = ws().einreihen(auftrag("Lang")).value();
  const std::string spaeter = ws().einreihen(auftrag("Spaeter")).value();
  ws().starten();
  ASSERT_TRUE(render_->angekommen("abbruch"));
  ws().anhalten();
  // Read without a further wait: when anhalten() returns, the running job must already have its
  // final state.
  const json abgebrochen = job(lang).value();
  EXPECT_EQ(abgebrochen["status"], "error");
  EXPECT_EQ(abgebrochen["fehlerCode"], "abgebrochen");
  EXPECT_EQ(job(spaeter).value()["status"], "queued");
  EXPECT_EQ(render_->aufrufe(), std::vector<std::string>{"Lang"});
  ws().starten();  // a stopped queue stays stopped
  // A zero wait only asks for the present state. It gives false because the second job is still
  // queued and no worker will take it.
  EXPECT_FALSE(ws().abwarten(std::chrono::milliseconds(0)));
  EXPECT_EQ(job(spaeter).value()["status"], "queued");
}

}  // namespace
}  // namespace fieldreel::test
