// The two highlight routes as plain handlers (the check decides, the queue
// takes every accepted request as a job of its own), the switch read from the
// settings file, and one job through the real single-file render.

#include <chrono>
#include <fstream>

#include "common/einstellungen.hpp"
#include "ffmpeg/ffmpeg_lauf.hpp"
#include "ffmpeg/quellen_probe.hpp"
#include "jobs/highlight_routen.hpp"
#include "jobs/render_anbindung.hpp"
#include "jobs/server_schalter.hpp"
#include "render/schnitt_pool.hpp"
#include "warteschlangen_umgebung.hpp"

namespace fieldreel::test {
namespace {

class HighlightRouten : public WarteschlangenUmgebung {};

TEST_F(HighlightRouten, AngenommeneAnfrageWirdJobMit202) {
  json anfrage = datei_anfrage("Unterordner/A.mp4");
  anfrage["groupId"] = "g1";
  anfrage["groupName"] = "U17";
  // A label sent by the client must have no effect. The expected one is built from the file name
  // without folder and extension and from the group name, giving "A – U17".
  anfrage["matchLabel"] = "vom Absender";
  const HandlerAntwort antwort = jobs::highlights_anlegen_antwort(anfrage, orte(), einstellungen(), ws());
  ASSERT_EQ(antwort.status, 202) << antwort.koerper;
  ASSERT_EQ(antwort.koerper.size(), 1u);
  const std::string id = antwort.koerper.at("jobId");

  const HandlerAntwort liste = jobs::highlights_liste_antwort(ws());
  EXPECT_EQ(liste.status, 200);
  ASSERT_EQ(liste.koerper.size(), 1u);
  ASSERT_EQ(liste.koerper["jobs"].size(), 1u);
  EXPECT_EQ(liste.koerper["jobs"][0]["id"], id);
  // Reliable because the worker has not been started, so nothing can have moved the job on yet.
  EXPECT_EQ(liste.koerper["jobs"][0]["status"], "queued");
  EXPECT_EQ(liste.koerper["jobs"][0]["matchLabel"], "A – U17");

  // The same request again is a job of its own.
  const HandlerAntwort nochmal = jobs::highlights_anlegen_antwort(anfrage, orte(), einstellungen(), ws());
  ASSERT_EQ(nochmal.status, 202);
  EXPECT_NE(nochmal.koerper["jobId"], id);

  ws().starten();
  abwarten();
  // Two renders with the same label show that equal requests are not merged, neither when they are
  // accepted nor when they are worked off.
  EXPECT_EQ(render_->aufrufe(), (std::vector<std::string>{"A – U17", "A – U17"}));
  EXPECT_EQ(job(id).value()["resultFile"], "Highlights/A – U17.mp4");
}

TEST_F(HighlightRouten, HoechstensFuenfzigWartendeJobs) {
  const json anfrage = datei_anfrage("Unterordner/A.mp4");
  // With no worker running, no job leaves the waiting state, so the loop fills the queue exactly
  // up to its limit.
  for (std::size_t i = 0; i < jobs::WARTEND_HOECHSTENS; ++i) {
    ASSERT_EQ(jobs::highlights_anlegen_antwort(anfrage, orte(), einstellungen(), ws()).status, 202) << i;
  }
  const HandlerAntwort voll = jobs::highlights_anlegen_antwort(anfrage, orte(), einstellungen(), ws());
  EXPECT_EQ(voll.status, 429);
  EXPECT_EQ(voll.koerper,
            json({{"error", "Zu viele Aufträge in der Warteschlange. Bitte warten, bis einige fertig sind."}}));
  // The refused request has left no entry behind.
  EXPECT_EQ(jobs::highlights_liste_antwort(ws()).koerper["jobs"].size(), jobs::WARTEND_HOECHSTENS);

  // Once the worker has taken them, there is room again.
  ws().starten();
  abwarten();
  // Only waiting jobs count towards the limit, so the ones just worked off do not block a new
  // request.
  EXPECT_EQ(jobs::highlights_anlegen_antwort(anfrage, orte(), einstellungen(), ws()).status, 202);
}

TEST_F(HighlightRouten, AbgelehnteAnfrageReihtNichtsEin) {
  // A body that is valid JSON but not an object gets the same 400 as unreadable input. A proper
  // request for a video that does not exist gets a 404 that names the file.
  const std::pair<json, HandlerAntwort> faelle[] = {
      {json::array(), HandlerAntwort{400, json{{"error", "Ungültiges JSON."}}}},
      {json(nullptr), HandlerAntwort{400, json{{"error", "Ungültiges JSON."}}}},
      {datei_anfrage("Fehlt.mp4"), HandlerAntwort{404, json{{"error", "Video nicht gefunden: Fehlt.mp4"}}}},
  };
  for (const auto& [koerper, erwartet] : faelle) {
    const HandlerAntwort antwort = jobs::highlights_anlegen_antwort(koerper, orte(), einstellungen(), ws());
    EXPECT_EQ(antwort.status, erwartet.status) << koerper;
    EXPECT_EQ(antwort.koerper, erwartet.koerper) << koerper;
  }
  // Checked after all the cases, so a single job created by any of them would show up.
  EXPECT_TRUE(jobs::highlights_liste_antwort(ws()).koerper["jobs"].empty());
}

// Photos in the games form need no capability of the renderer.
TEST_F(HighlightRouten, FotosImSpielWerdenAngenommen) {
  foto(FOTO_A);
  json anfrage = spiele_anfrage("spiel", 1);
  anfrage["fotos"] = {{"art", "rahmen"},
                      {"vorspann", FOTO_A},
                      {"pfade", {{FOTO_A, (orte().get_fotos_dir() / (std::string(FOTO_A) + ".jpg")).string()}}}};
  const HandlerAntwort antwort = jobs::highlights_anlegen_antwort(anfrage, orte(), einstellungen(), ws());
  ASSERT_EQ(antwort.status, 202) << antwort.koerper;
  EXPECT_EQ(job(antwort.koerper["jobId"]).value()["umfang"], "spiel");
}

TEST(ServerSchalterDatei, WirdBeiJedemAufrufGelesen) {
  // The process id in the name keeps test runs that happen at the same time out of each other's
  // folder.
  const fs::path ordner = fs::temp_directory_path() / ("fieldreel_schalter_" + std::to_string(::getpid()));
  fs::create_directories(ordner);
  Einstellungen einstellungen(ordner / "einstellungen.json");
  // The file does not exist yet, so this also shows that missing settings leave the switch on.
  EXPECT_TRUE(jobs::render_v2_aktiv(einstellungen));
  einstellungen.save_settings(json{{"serverSchalter", {{"render_v2", false}, {"upload_profil_pflicht", true}}}});
  // The same settings object has already answered true above. A change must take effect without
  // creating it anew.
  EXPECT_FALSE(jobs::render_v2_aktiv(einstellungen));
  EXPECT_TRUE(jobs::upload_profil_pflicht(einstellungen));
  fs::remove_all(ordner);
}

// One job through the real renderer: a tiny 320x180 recording of 2 s.
TEST_F(HighlightRouten, EchterZusammenschnittWirdFertig) {
  const fs::path quelle = videos() / "Klein.mp4";
  // Generates the recording, picture and tone, from ffmpeg's built-in test sources, so no media
  // file has to be kept with the tests. 25 frames per second for 2 s make 50 frames.
  const ffmpeg::FfmpegAusgabe erzeugt = ffmpeg::ffmpeg_ausgabe(
      {ffmpeg::find_ffmpeg({}).string(), "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=s=320x180:r=25:d=2", "-f",
       "lavfi", "-i", "sine=f=440:d=2", "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a",
       "aac", "-shortest", quelle.string()},
      std::chrono::seconds(60));
  ASSERT_EQ(erzeugt.code, 0) << erzeugt.fehler;

  ffmpeg::ProbeCache proben;
  render::Arbeitsordner arbeitsordner;
  // Replaces the queue of the fixture with one bound to the real renderer. This has to happen
  // before starten() and before the request, as both act on whatever queue ws() returns at that
  // moment.
  warteschlange_ =
      std::make_unique<jobs::HighlightWarteschlange>(orte(), belegungen_, jobs::render_anbindung(orte(), proben, arbeitsordner,
                                                                                                  render::SCHNITTE_NACH_MASCHINE));
  ws().starten();
  // The goal's clip runs from 0.2 to 1.2 s and so lies wholly within the 2 s of the recording.
  json anfrage{{"src", "Klein.mp4"},
               {"settings", {{"showLogos", false}}},
               {"markers", json::array({json{{"type", "anpfiff"}, {"time", 0.0}},
                                        json{{"type", "tor"}, {"time", 0.4}, {"clipStart", 0.2},
                                             {"clipEnd", 1.2}, {"team", "home"}}})}};
  const HandlerAntwort antwort = jobs::highlights_anlegen_antwort(anfrage, orte(), einstellungen(), ws());
  ASSERT_EQ(antwort.status, 202) << antwort.koerper;
  const std::string id = antwort.koerper["jobId"];
  // Waits with a limit, so a render that hangs fails the test instead of blocking it.
  ASSERT_TRUE(ws().abwarten(std::chrono::minutes(5)));

  const json fertig = job(id).value();
  ASSERT_EQ(fertig["status"], "done") << fertig;
  EXPECT_EQ(fertig["progress"], 100.0);
  EXPECT_EQ(fertig["renderWeg"], "v2");
  EXPECT_EQ(fertig["matchLabel"], "Klein");
  const std::string ergebnis = fertig["resultFile"];
  // The rest of the name depends on the time of the render, so only the beginning can be compared.
  ASSERT_TRUE(ergebnis.starts_with("Highlights/Highlights_Klein_")) << ergebnis;
  // The 11 characters cut off are "Highlights/", because highlights() already points into that
  // folder.
  EXPECT_TRUE(fs::is_regular_file(highlights() / ergebnis.substr(11)));
  EXPECT_TRUE(fertig["hinweisCode"].is_null()) << fertig;
  EXPECT_TRUE(fertig["musik"].is_null());
  EXPECT_EQ(fertig["musikNennungFehlt"], false);

  // After a restart the video is a disk record.
  warteschlange_ =
      std::make_unique<jobs::HighlightWarteschlange>(orte(), belegungen_, jobs::render_anbindung(orte(), proben, arbeitsordner,
                                                                                                  render::SCHNITTE_NACH_MASCHINE));
  const std::vector<json> liste = ws().liste();
  ASSERT_EQ(liste.size(), 1u);
  EXPECT_EQ(liste[0]["id"], ergebnis);
  // The label is now read back from the file name and must agree with the one the job had.
  EXPECT_EQ(liste[0]["matchLabel"], "Klein");
}

}  // namespace
}  // namespace fieldreel::test
