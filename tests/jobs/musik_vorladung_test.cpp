// Render requests with library music, from the route to the render: the
// preload starts when the request is accepted, the job list shows its state
// and fails a waiting job whose preload failed, the render receives the bytes
// through its music provider, one download serves two jobs, every end of a job
// releases its preload, and no answer or job shows the signed address.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "falscher_speicher.hpp"
#include "jobs/highlight_routen.hpp"
#include "warteschlangen_umgebung.hpp"

namespace fieldreel::test {
namespace {

using Art = SpeicherAntwort::Art;
using namespace std::chrono_literals;

constexpr double FAKTOR = 0.05;

// A render that fetches its music first and then writes <name>.mp4.
Drehbuch mit_musik(const std::string& name) { return Drehbuch{{musik_holen()}, Ende::datei, name + ".mp4"}; }

class MusikJobs : public WarteschlangenUmgebung {
 protected:
  void SetUp() override {
    WarteschlangenUmgebung::SetUp();
    speicher_ = std::make_unique<FalscherSpeicher>(FAKTOR);
    einstellungen().save_settings(json{{EINSTELLUNG_HOST_ENDUNG, std::string(".") + STORE_ENDUNG}});
    jobs::Faehigkeiten faehig;
    faehig.musik = true;
    neue_warteschlange({}, faehig, speicher_->lade_optionen());
  }
  void TearDown() override {
    warteschlange_.reset();
    speicher_.reset();
    WarteschlangenUmgebung::TearDown();
  }

  // The job label of a request for A.mp4 in the group `gruppe`.
  static std::string label(const std::string& gruppe) { return "A – " + gruppe; }
  static json anfrage(const std::string& label, const std::string& pfad) {
    json koerper = datei_anfrage("A.mp4");
    koerper["groupId"] = "g";
    koerper["groupName"] = label;
    koerper["musik"] = json{{"trackId", "3b9e2f7a-1c2d-4e5f-8a9b-0c1d2e3f4a5b"},
                            {"quelle", musik::quelle_json(test_quelle(pfad))},
                            {"analyse", {{"format", "fieldreel-musik-analyse"}}},
                            {"credit", {{"credit_text", "Musik: Titel von X"}}}};
    return koerper;
  }
  // POSTs the request; gives the job id (fails the test unless 202).
  std::string anlegen(const json& koerper) {
    const HandlerAntwort antwort = jobs::highlights_anlegen_antwort(koerper, orte(), einstellungen(), ws());
    EXPECT_EQ(antwort.status, 202) << antwort.koerper;
    return antwort.koerper.value("jobId", "");
  }
  // Polls the job list (at most 30 s) until the job's hint or status is `wert`.
  json abwarten_bis(const std::string& id, const std::string& feld, const std::string& wert) {
    for (int i = 0; i < 3000; ++i) {
      const std::optional<json> eintrag = job(id);
      if (eintrag && (*eintrag)[feld] == wert) return *eintrag;
      std::this_thread::sleep_for(10ms);
    }
    ADD_FAILURE() << id << ": " << feld << " wird nie " << wert << ", zuletzt " << job(id).value_or(json()).dump();
    return json();
  }

  std::unique_ptr<FalscherSpeicher> speicher_;
};

TEST_F(MusikJobs, VomLadenZumRender) {
  speicher_->antworten("/a.m4a", {SpeicherAntwort{200, test_spur(), {}, Art::zurueckhalten, 0}});
  render_->drehbuch(label("Mit Musik"), mit_musik("Mit Musik"));
  const std::string id = anlegen(anfrage("Mit Musik", "/a.m4a"));
  const json wartend = job(id).value();
  EXPECT_EQ(wartend["status"], "queued");
  EXPECT_EQ(wartend["hinweisCode"], "musik_laedt");
  EXPECT_EQ(wartend.dump().find("geheim"), std::string::npos) << wartend;

  speicher_->loslassen();
  abwarten_bis(id, "hinweisCode", "musik_bereit");
  ws().starten();
  abwarten();
  EXPECT_EQ(job(id).value()["status"], "done") << job(id).value();
  ASSERT_EQ(render_->musik().size(), 1u);
  EXPECT_EQ(*render_->musik().front(), test_spur());
  EXPECT_EQ(speicher_->anfragen("/a.m4a").size(), 1u);
}

TEST_F(MusikJobs, EinTitelFuerZweiJobsWirdEinmalGeladen) {
  speicher_->antworten("/a.m4a", {SpeicherAntwort{200, test_spur(), {}, Art::zurueckhalten, 0}});
  render_->drehbuch(label("Erster"), mit_musik("Erster"));
  render_->drehbuch(label("Zweiter"), mit_musik("Zweiter"));
  anlegen(anfrage("Erster", "/a.m4a"));
  anlegen(anfrage("Zweiter", "/a.m4a"));
  ws().starten();
  speicher_->loslassen();
  abwarten();
  ASSERT_EQ(render_->musik().size(), 2u);
  EXPECT_EQ(render_->musik()[0], render_->musik()[1]) << "beide Jobs teilen einen Puffer";
  EXPECT_EQ(speicher_->anfragen("/a.m4a").size(), 1u);
  for (const json& eintrag : ws().liste()) EXPECT_EQ(eintrag["status"], "done") << eintrag;

  // Both jobs have ended and released the buffer: the next job loads afresh.
  render_->drehbuch(label("Dritter"), mit_musik("Dritter"));
  anlegen(anfrage("Dritter", "/a.m4a"));
  abwarten();
  EXPECT_EQ(speicher_->anfragen("/a.m4a").size(), 2u);
}

TEST_F(MusikJobs, GescheiterteVorladungLaesstDenWartendenJobScheitern) {
  speicher_->antworten("/abgelaufen.m4a", {SpeicherAntwort{403, "", {}, Art::ganz, 0}});
  const std::string id = anlegen(anfrage("Abgelaufen", "/abgelaufen.m4a"));
  const json fehler = abwarten_bis(id, "status", "error");
  EXPECT_EQ(fehler["fehlerCode"], "musik_url_abgelaufen");
  EXPECT_EQ(fehler["error"], "Musik nicht geladen (musik_url_abgelaufen)");
  EXPECT_EQ(fehler["hinweisCode"], nullptr);
  ws().starten();
  abwarten();
  EXPECT_TRUE(render_->aufrufe().empty()) << "ein gescheiterter Job wird nicht mehr gerendert";
}

// The render meets a failed preload before any list showed it: the job fails
// with the load's code and text (never the address).
TEST_F(MusikJobs, RenderTrifftAufGescheiterteVorladung) {
  speicher_->antworten("/kaputt.m4a", {SpeicherAntwort{200, test_spur() + "x", {}, Art::ganz, 0}});
  render_->drehbuch(label("Kaputt"), mit_musik("Kaputt"));
  ws().starten();
  const std::string id = anlegen(anfrage("Kaputt", "/kaputt.m4a"));
  abwarten();
  const json fehler = job(id).value();
  EXPECT_EQ(fehler["status"], "error");
  EXPECT_EQ(fehler["fehlerCode"], "musik_pruefsumme");
  EXPECT_EQ(fehler.dump().find("geheim"), std::string::npos) << fehler;
}

TEST_F(MusikJobs, AbgebrochenerWartenderJobGibtDieVorladungFrei) {
  speicher_->antworten("/a.m4a", {SpeicherAntwort{200, test_spur(), {}, Art::tropfen, 0}});
  const std::string id = anlegen(anfrage("Abbruch", "/a.m4a"));
  while (speicher_->anfragen("/a.m4a").empty()) std::this_thread::sleep_for(5ms);
  ASSERT_EQ(ws().abbrechen(id), jobs::AbbruchFolge::abgebrochen);
  ASSERT_TRUE(speicher_->alle_beendet()) << "der Download endet mit der Freigabe";
  EXPECT_LT(speicher_->anfragen("/a.m4a").front().gesendet_bytes, test_spur().size());
}

// A render waiting for music that never comes does not hold the queue: stopping
// it ends the wait, and the job ends as a cancelled one.
TEST_F(MusikJobs, AnhaltenBeendetDasWartenAufMusik) {
  speicher_->antworten("/a.m4a", {SpeicherAntwort{200, test_spur(), {}, Art::zurueckhalten, 0}});
  render_->drehbuch(label("Haengt"), mit_musik("Haengt"));
  const std::string id = anlegen(anfrage("Haengt", "/a.m4a"));
  ws().starten();
  abwarten_bis(id, "status", "running");
  ws().anhalten();
  const json beendet = job(id).value();
  EXPECT_EQ(beendet["status"], "error");
  EXPECT_EQ(beendet["fehlerCode"], "abgebrochen");
  speicher_->loslassen();
}

TEST_F(MusikJobs, HostEndungAusDenEinstellungen) {
  struct Fall {
    std::string url;
    int status;
    const char* grund;
  };
  const std::vector<Fall> faelle{
      {FalscherSpeicher::url("/a.m4a"), 202, "Host unter der Endung"},
      {"https://evilspeicher.test/a.m4a", 400, "Endung ohne Labelgrenze"},
      {"https://speicher.test/a.m4a", 400, "nur die Endung"},
      {"https://konto.r2.cloudflarestorage.com/a.m4a", 400, "die Standard-Endung gilt nicht mehr"},
  };
  speicher_->antworten("/a.m4a", {SpeicherAntwort{200, test_spur(), {}, Art::ganz, 0}});
  for (const Fall& fall : faelle) {
    json koerper = anfrage("Host", "/a.m4a");
    koerper["musik"]["quelle"]["url"] = fall.url;
    const HandlerAntwort antwort = jobs::highlights_anlegen_antwort(koerper, orte(), einstellungen(), ws());
    EXPECT_EQ(antwort.status, fall.status) << fall.grund << ": " << antwort.koerper;
    if (fall.status == 400) {
      EXPECT_EQ(antwort.koerper["fehlerCode"], "musik_ungueltig") << fall.grund;
    }
  }
}

}  // namespace
}  // namespace fieldreel::test
