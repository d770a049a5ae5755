// Export jobs in the highlight job queue, with a stand-in export that the test
// holds at a gate: one job per video while it waits or runs, the source held
// against delete and rename while it runs, and how it ends.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "ffmpeg/render_fehler.hpp"
#include "warteschlangen_umgebung.hpp"

namespace fieldreel::test {
namespace {

class ExportWarteschlange : public WarteschlangenUmgebung {
 protected:
  void SetUp() override {
    WarteschlangenUmgebung::SetUp();
    warteschlange_.reset();
    jobs::Renderer renderer = render_->renderer();
    renderer.exportieren = [this](const jobs::ExportAuftrag& auftrag, const fs::path& quelle, const fs::path& ziel,
                                  const render::Rueckmeldung& rueckmeldung) {
      std::unique_lock<std::mutex> sperre(lock_);
      laeuft_ = true;
      belegt_gesehen_ = belegungen_.ist_belegt(quelle);
      geaendert_.notify_all();
      geaendert_.wait(sperre, [&] { return offen_; });
      if (auftrag.quelle_name == "Fehler.mp4") throw ffmpeg::RenderFehler("musik_nennung", "Export ohne Musik-Nennung");
      rueckmeldung.fortschritt(100);
      fs::create_directories(ziel.parent_path());
      lege_an(ziel, "export");
    };
    warteschlange_ = std::make_unique<jobs::HighlightWarteschlange>(
        orte(), belegungen_, std::move(renderer), jobs::SchalterAbfrage{}, musik::LadeOptionen{},
        [this] { return std::chrono::steady_clock::time_point(std::chrono::steady_clock::duration(uhr_.load())); });
    warteschlange_->starten();
    lege_an(highlights() / "Tor.mp4", "video");
    lege_an(highlights() / "Fehler.mp4", "video");
  }

  // A failed test may leave the gate closed; the queue's end waits for the export.
  void TearDown() override {
    oeffnen();
    WarteschlangenUmgebung::TearDown();
  }

  jobs::ExportAuftrag auftrag(const std::string& name) {
    jobs::ExportAuftrag a;
    a.quelle_name = name;
    a.ziel_name = fs::path(name).stem().string() + " (mit Musik-Nennung).mp4";
    return a;
  }
  bool warte_bis_laeuft() {
    std::unique_lock<std::mutex> sperre(lock_);
    return geaendert_.wait_for(sperre, std::chrono::seconds(60), [&] { return laeuft_; });
  }
  void oeffnen() {
    std::lock_guard<std::mutex> sperre(lock_);
    offen_ = true;
    geaendert_.notify_all();
  }

  // The queue's clock: it stands still unless the test moves it on.
  void uhr_vorstellen(std::chrono::seconds dauer) {
    uhr_ += std::chrono::duration_cast<std::chrono::steady_clock::duration>(dauer).count();
  }

  std::atomic<std::chrono::steady_clock::rep> uhr_{std::chrono::steady_clock::now().time_since_epoch().count()};
  std::mutex lock_;  // guards laeuft_, offen_, belegt_gesehen_
  std::condition_variable geaendert_;
  bool laeuft_ = false, offen_ = false, belegt_gesehen_ = false;
};

TEST_F(ExportWarteschlange, EinJobJeVideoSolangeErWartetOderLaeuft) {
  const auto erste = ws().export_einreihen(auftrag("Tor.mp4"));
  ASSERT_TRUE(erste);
  ASSERT_TRUE(warte_bis_laeuft());
  EXPECT_EQ(ws().export_einreihen(auftrag("Tor.mp4")), erste);  // running
  const auto andere = ws().export_einreihen(auftrag("Fehler.mp4"));
  ASSERT_TRUE(andere);
  EXPECT_NE(andere, erste);
  EXPECT_EQ(ws().export_einreihen(auftrag("Fehler.mp4")), andere);  // waiting

  const auto laufend = job(*erste);
  ASSERT_TRUE(laufend);
  EXPECT_EQ((*laufend)["kind"], "export");
  EXPECT_EQ((*laufend)["status"], "running");
  EXPECT_EQ((*laufend)["hinweisCode"], "export_laeuft");
  EXPECT_EQ((*laufend)["matchLabel"], "Tor");
  EXPECT_FALSE(laufend->contains("_quelle"));
  EXPECT_TRUE(belegt_gesehen_);

  oeffnen();
  abwarten();
  const auto fertig = job(*erste);
  ASSERT_TRUE(fertig);
  EXPECT_EQ((*fertig)["status"], "done");
  EXPECT_EQ((*fertig)["progress"], 100);
  EXPECT_TRUE((*fertig)["hinweisCode"].is_null());
  EXPECT_EQ((*fertig)["resultFile"], "Highlights/Export/Tor (mit Musik-Nennung).mp4");
  EXPECT_FALSE(belegungen_.ist_belegt(highlights() / "Tor.mp4"));

  const auto fehler = job(*andere);
  ASSERT_TRUE(fehler);
  EXPECT_EQ((*fehler)["status"], "error");
  EXPECT_EQ((*fehler)["fehlerCode"], "musik_nennung");
  EXPECT_EQ((*fehler)["error"], "Export ohne Musik-Nennung");

  // Ended: a new request is a new job.
  const auto neu = ws().export_einreihen(auftrag("Tor.mp4"));
  ASSERT_TRUE(neu);
  EXPECT_NE(neu, erste);
  abwarten();
}

TEST_F(ExportWarteschlange, WartenderExportLaesstSichAbbrechen) {
  lege_an(highlights() / "Zweites.mp4", "video");
  const auto erste = ws().export_einreihen(auftrag("Tor.mp4"));
  ASSERT_TRUE(warte_bis_laeuft());
  const auto zweite = ws().export_einreihen(auftrag("Zweites.mp4"));
  ASSERT_TRUE(zweite);
  EXPECT_EQ(ws().abbrechen(*zweite), jobs::AbbruchFolge::abgebrochen);
  oeffnen();
  abwarten();
  EXPECT_EQ((*job(*zweite))["fehlerCode"], "abgebrochen");
  EXPECT_EQ((*job(*erste))["status"], "done");
  EXPECT_FALSE(fs::exists(highlights() / "Export" / "Zweites (mit Musik-Nennung).mp4"));
}

// An ended export, done or failed, stays in the job list for 600 s after its
// end and is gone after that; a highlight job stays as long as its video.
TEST_F(ExportWarteschlange, BeendeterExportVerlaesstDieListeNach600s) {
  const auto fertig = ws().export_einreihen(auftrag("Tor.mp4"));
  const auto fehler = ws().export_einreihen(auftrag("Fehler.mp4"));
  const auto highlight = ws().einreihen(WarteschlangenUmgebung::auftrag("Spiel"));
  ASSERT_TRUE(fertig && fehler && highlight);
  oeffnen();
  abwarten();
  ASSERT_EQ((*job(*fertig))["status"], "done");
  ASSERT_EQ((*job(*fehler))["status"], "error");

  uhr_vorstellen(std::chrono::seconds(599));
  EXPECT_TRUE(job(*fertig)) << "done export gone before 600 s";
  EXPECT_TRUE(job(*fehler)) << "failed export gone before 600 s";
  uhr_vorstellen(std::chrono::seconds(2));
  EXPECT_FALSE(job(*fertig)) << "done export still listed after 600 s";
  EXPECT_FALSE(job(*fehler)) << "failed export still listed after 600 s";
  EXPECT_TRUE(job(*highlight)) << "a highlight job is not timed out";
  EXPECT_TRUE(fs::exists(highlights() / "Export" / "Tor (mit Musik-Nennung).mp4")) << "the result stays";
}

}  // namespace
}  // namespace fieldreel::test
