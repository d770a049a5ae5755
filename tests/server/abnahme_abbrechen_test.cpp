// Cancelling highlight jobs over HTTP against the server that create_server
// builds: a running render of many sections is stopped and leaves no file, a
// waiting job leaves the queue without running, finished and unknown jobs are
// refused, and the worker goes on with the next job.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "abnahme_suite.hpp"
#include "highlight_auftraege.hpp"
#include "testumgebung.hpp"

namespace fieldreel::test {
namespace {

using nlohmann::json;

void pruefe_abgebrochen(const json& job) {
  EXPECT_EQ(job["status"], "error") << job.dump();
  EXPECT_EQ(job["fehlerCode"], "abgebrochen") << job.dump();
  EXPECT_EQ(job["error"], "Abgebrochen.") << job.dump();
  EXPECT_TRUE(job["resultFile"].is_null()) << job.dump();
  EXPECT_TRUE(job["hinweisCode"].is_null()) << job.dump();
}

// A render of 100 one-frame sections is cancelled while it runs; the job behind
// it is cancelled while it waits and never runs. Neither leaves a file in the
// highlights folder or a working folder; the worker then renders the next job.
TEST(AbnahmeAbbrechen, LaufenderUndWartenderAuftragEndenOhneDatei) {
  GestarteterServer server;
  const fs::path videos = server.ordner().orte().get_videos_dir();
  const fs::path highlights = server.ordner().orte().get_highlights_dir();
  const fs::path cache = server.ordner().orte().cache_ordner();
  mp4_machen(videos / "Lang.mp4", "testsrc2=size=320x180:rate=25:duration=41", "sine=duration=41");
  server.starten();
  const std::uint16_t port = server.port();

  const std::string laufend = einreichen(port, einzelbild_anfrage("Lang.mp4", 100));
  const std::string wartend = einreichen(port, einzelbild_anfrage("Lang.mp4", 100));
  ASSERT_FALSE(laufend.empty());
  ASSERT_FALSE(wartend.empty());
  ASSERT_TRUE(warten_auf_status(port, laufend, "running"));

  const Antwort weg = abbrechen(port, wartend);
  EXPECT_EQ(weg.status, 200) << weg.koerper;
  EXPECT_EQ(als_json(weg), json({{"ok", true}}));
  const std::optional<json> weg_job = job_suchen(liste(port), wartend);
  ASSERT_TRUE(weg_job);
  pruefe_abgebrochen(*weg_job);

  const Antwort halt = abbrechen(port, laufend);
  EXPECT_EQ(halt.status, 200) << halt.koerper;
  EXPECT_EQ(als_json(halt), json({{"ok", true}}));
  const Verlauf verlauf = verfolgen(port, laufend);
  pruefe_abgebrochen(verlauf.ende);
  EXPECT_TRUE(namen(highlights).empty()) << json(namen(highlights)).dump();
  EXPECT_FALSE(hat_render_ordner(cache)) << json(namen(cache)).dump();

  // Both are finished now: a second cancel changes nothing.
  for (const std::string& id : {laufend, wartend}) {
    const Antwort noch_einmal = abbrechen(port, id);
    EXPECT_EQ(noch_einmal.status, 409) << noch_einmal.koerper;
    EXPECT_TRUE(als_json(noch_einmal)["error"].is_string()) << noch_einmal.koerper;
  }

  // The cancel belonged to that job only: the next one renders to the end,
  // and the waiting one that was cancelled never started.
  const std::string danach = einreichen(port, einzelbild_anfrage("Lang.mp4", 2));
  const Verlauf fertig = verfolgen(port, danach);
  EXPECT_EQ(fertig.ende["status"], "done") << fertig.ende.dump();
  const std::optional<json> nie_gelaufen = job_suchen(liste(port), wartend);
  ASSERT_TRUE(nie_gelaufen);
  pruefe_abgebrochen(*nie_gelaufen);
  const Antwort fertig_abbrechen = abbrechen(port, danach);
  EXPECT_EQ(fertig_abbrechen.status, 409) << fertig_abbrechen.koerper;
}

// Ids that name no job of the table: 404 with a German text, nothing changes.
// (An id with "/" is no body-less route for the origin rules, so the requests
// carry the JSON content type, as the interface sends them.)
TEST(AbnahmeAbbrechen, UnbekannteAuftraegeGeben404) {
  ApiServer server;
  const fs::path highlights = server.ordner().orte().get_highlights_dir();
  datei_schreiben(highlights / "Highlights_Alt_20240101_120000.mp4", "fertig");
  struct Fall {
    const char* grund;
    std::string id;
  };
  const std::vector<Fall> faelle = {
      {"nie vergeben", "00000000-0000-4000-8000-000000000000"},
      {"leer", ""},
      {"mit Schrägstrich", "a/b"},
      {"fertiges Video vom Datenträger", "Highlights/Highlights_Alt_20240101_120000.mp4"},
  };
  for (const Fall& f : faelle) {
    SCOPED_TRACE(f.grund);
    const Antwort antwort = post_json(server.port(), "/api/highlights/" + f.id + "/abbrechen", "{}");
    EXPECT_EQ(antwort.status, 404) << antwort.koerper;
    EXPECT_EQ(als_json(antwort)["error"], "Unbekannter Zusammenschnitt-Auftrag.") << antwort.koerper;
  }
  EXPECT_TRUE(fs::exists(highlights / "Highlights_Alt_20240101_120000.mp4"));
}

}  // namespace
}  // namespace fieldreel::test
