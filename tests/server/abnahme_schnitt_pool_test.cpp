// The pool of section cuts inside one render, over HTTP against the server
// that create_server builds. The program folder holds an ffmpeg of its own (the
// program prefers it to the one on PATH): a shell script that writes a line
// when a section cut starts and one when it ends, and runs the real ffmpeg. So
// the tests see how many cuts ran at once and of which job, without looking at
// the clock.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>

#include <nlohmann/json.hpp>

#include "ffmpeg/ffmpeg_lauf.hpp"
#include "ffmpeg/quellen_probe.hpp"
#include "highlight_auftraege.hpp"
#include "render_medien.hpp"
#include "testumgebung.hpp"

namespace fieldreel::test {
namespace {

using nlohmann::json;

constexpr int SZENEN = 8;

// Whether the stand-in runs the cuts at the source's own pace (-re), so that
// they are still running when the test acts.
enum class Tempo { voll, echtzeit };

// Writes programm/ffmpeg/ffmpeg: every other call goes straight to the real
// ffmpeg; a section cut (its last argument an abschnitt_NNN.mov) logs
// "+ <pid> <target>" before and "- <pid> <target>" after the real run, where
// pid is the real ffmpeg's own.
fs::path ffmpeg_mitschreiber(const fs::path& programm, Tempo tempo) {
  const fs::path echt = ffmpeg::find_ffmpeg({});
  const fs::path log = programm / "schnitte.log";
  const fs::path skript = programm / "ffmpeg" / "ffmpeg";
  fs::create_directories(skript.parent_path());
  const std::string schnell = tempo == Tempo::echtzeit ? " -re" : "";
  datei_schreiben(skript, "#!/bin/sh\n"
                          "for ziel; do :; done\n"
                          "case \"$ziel\" in */abschnitt_*.mov) ;; *) exec '" + echt.string() + "' \"$@\" ;; esac\n"
                          "'" + echt.string() + "'" + schnell + " \"$@\" &\n"
                          "kind=$!\n"
                          "echo \"+ $kind $ziel\" >> '" + log.string() + "'\n"
                          "wait $kind\n"
                          "rc=$?\n"
                          "echo \"- $kind $ziel\" >> '" + log.string() + "'\n"
                          "exit $rc\n");
  fs::permissions(skript, fs::perms::owner_all);
  return log;
}

// One line of the stand-in's log.
struct Eintrag {
  bool ist_start = false;
  int pid = 0;
  std::string ordner;  // the working folder of the cut: one per job
};

std::vector<Eintrag> mitschrift(const fs::path& log) {
  std::vector<Eintrag> eintraege;
  std::ifstream ein(log);
  std::string zeichen;
  Eintrag e;
  std::string ziel;
  while (ein >> zeichen >> e.pid >> ziel) {
    e.ist_start = zeichen == "+";
    e.ordner = fs::path(ziel).parent_path().filename().string();
    eintraege.push_back(e);
  }
  return eintraege;
}

// The most cuts that ran at once, from the order of the log's lines.
int hoechstens_zugleich(const std::vector<Eintrag>& eintraege) {
  int laufend = 0;
  int hoechstens = 0;
  for (const Eintrag& e : eintraege) {
    laufend += e.ist_start ? 1 : -1;
    hoechstens = std::max(hoechstens, laufend);
  }
  return hoechstens;
}

// Whether a process still runs (a zombie has ended its work).
bool laeuft(int pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  if (!std::getline(stat, text)) return false;
  const auto klammer = text.rfind(')');
  return klammer != std::string::npos && klammer + 2 < text.size() && text[klammer + 2] != 'Z';
}

// Eight scenes of `laenge_s`, `abstand_s` apart (so none merge), with a title on
// the first and a goal that changes the score bar.
json pool_anfrage(const std::string& src, double laenge_s = 1.2, double abstand_s = 2.0) {
  json markers = json::array({json{{"type", "anpfiff"}, {"time", 0.2}}});
  for (int i = 0; i < SZENEN; ++i) {
    const double start = 0.5 + abstand_s * i;
    markers.push_back(i == 3 ? marker("tor", start, start + laenge_s, {{"team", "home"}})
                             : marker("chance", start, start + laenge_s));
  }
  return json{{"src", src},
              {"teams", {{"home", "FC Nordstadt"}, {"away", "SV Süd"}}},
              {"titel", {{"oben", "Pool"}, {"unten", "Saison"}}},
              {"settings", {{"showLogos", false}}},
              {"markers", markers}};
}

void aufnahme_machen(const fs::path& ziel, int dauer_s) {
  const std::string d = std::to_string(dauer_s);
  mp4_machen(ziel, "testsrc2=size=320x240:rate=25:duration=" + d, "sine=frequency=440:duration=" + d, {"-g", "50"});
}

// The video stream's packets as ffmpeg's framemd5 lists them (times, sizes, checksums).
std::string video_framemd5(const fs::path& video) {
  const ffmpeg::FfmpegAusgabe aus = ffmpeg::ffmpeg_ausgabe(
      {ffmpeg::find_ffmpeg({}).string(), "-v", "error", "-i", video.string(), "-map", "0:v", "-c", "copy", "-f",
       "framemd5", "-"},
      std::chrono::seconds(60));
  EXPECT_EQ(aus.code, 0) << aus.fehler;
  return aus.ausgabe;
}

// What a finished pool render shows.
struct PoolErgebnis {
  std::string framemd5;
  int zugleich = 0;
};

// Renders the request on a fresh server cutting `parallel` sections at once:
// done, never falling progress, no seam finding, exactly the sections' frames
// and samples, no working file left.
PoolErgebnis pool_render(int parallel) {
  SCOPED_TRACE("zugleich " + std::to_string(parallel));
  GestarteterServer server(server::DienstOptionen{.schnitt_parallel = parallel});
  const fs::path log = ffmpeg_mitschreiber(server.ordner().programm(), Tempo::voll);
  const fs::path videos = server.ordner().orte().get_videos_dir();
  const fs::path highlights = server.ordner().orte().get_highlights_dir();
  aufnahme_machen(videos / "Pool.mp4", 20);
  server.starten();

  const json anfrage = pool_anfrage("Videos/Pool.mp4");
  const Verlauf verlauf = verfolgen(server.port(), einreichen(server.port(), anfrage));
  EXPECT_EQ(verlauf.ende.value("status", ""), "done") << verlauf.ende.dump();
  EXPECT_EQ(verlauf.ende["renderWeg"], "v2") << verlauf.ende.dump();
  EXPECT_TRUE(verlauf.ende["nahtBefund"].is_null()) << verlauf.ende.dump();
  EXPECT_TRUE(std::is_sorted(verlauf.fortschritt.begin(), verlauf.fortschritt.end()))
      << json(verlauf.fortschritt).dump();
  EXPECT_FALSE(hat_arbeitsnamen(highlights));
  EXPECT_FALSE(hat_render_ordner(server.ordner().orte().cache_ordner()));

  ffmpeg::ProbeCache cache;
  const szenen::SzenenObjekt szenen = testhilfe::erwartete_szenen(anfrage, videos / "Pool.mp4", cache);
  EXPECT_EQ(szenen.abschnitte.size(), static_cast<std::size_t>(SZENEN));
  const fs::path video = highlights / fs::path(verlauf.ende.value("resultFile", "")).filename();
  testhilfe::pruefe_video(video, testhilfe::bilder_summe(szenen), szenen::Bruch(25));

  const std::vector<Eintrag> eintraege = mitschrift(log);
  EXPECT_EQ(std::count_if(eintraege.begin(), eintraege.end(), [](const Eintrag& e) { return e.ist_start; }), SZENEN);
  return PoolErgebnis{video_framemd5(video), hoechstens_zugleich(eintraege)};
}

// Four cuts at once make the same video stream as one at a time, and the pool
// of four did run more than one cut at once.
TEST(AbnahmeSchnittPool, VierZugleichGibtDasselbeVideoWieEinzeln) {
  const PoolErgebnis einzeln = pool_render(1);
  const PoolErgebnis vier = pool_render(4);
  EXPECT_EQ(einzeln.zugleich, 1);
  EXPECT_GT(vier.zugleich, 1);
  EXPECT_LE(vier.zugleich, 4);
  EXPECT_FALSE(einzeln.framemd5.empty());
  EXPECT_TRUE(einzeln.framemd5 == vier.framemd5) << "Videostroeme verschieden";
}

// A cancel while four cuts run ends every one of them, starts no further cut
// and leaves no working file; two jobs queued together never cut at the same
// time (the pool lies inside one job).
TEST(AbnahmeSchnittPool, AbbruchBeendetAlleLaufendenSchnitte) {
  GestarteterServer server(server::DienstOptionen{.schnitt_parallel = 4});
  const fs::path log = ffmpeg_mitschreiber(server.ordner().programm(), Tempo::echtzeit);
  const fs::path videos = server.ordner().orte().get_videos_dir();
  const fs::path highlights = server.ordner().orte().get_highlights_dir();
  aufnahme_machen(videos / "Lang.mp4", 41);
  server.starten();
  const std::uint16_t port = server.port();

  // Scenes of 4 s at the source's pace: the first four still run when the cancel comes.
  const std::string id = einreichen(port, pool_anfrage("Videos/Lang.mp4", 4.0, 5.0));
  std::vector<int> pids;
  ASSERT_TRUE(warte_auf([&] {
    pids.clear();
    for (const Eintrag& e : mitschrift(log))
      if (e.ist_start && laeuft(e.pid)) pids.push_back(e.pid);
    return pids.size() == 4;
  })) << "nie vier Schnitte zugleich";

  const Antwort halt = abbrechen(port, id);
  EXPECT_EQ(halt.status, 200) << halt.koerper;
  EXPECT_TRUE(warte_auf([&] { return std::none_of(pids.begin(), pids.end(), laeuft); })) << "ffmpeg laeuft weiter";
  const Verlauf verlauf = verfolgen(port, id);
  EXPECT_EQ(verlauf.ende["fehlerCode"], "abgebrochen") << verlauf.ende.dump();
  const std::vector<Eintrag> nach_abbruch = mitschrift(log);
  EXPECT_EQ(std::count_if(nach_abbruch.begin(), nach_abbruch.end(), [](const Eintrag& e) { return e.ist_start; }), 4)
      << "nach dem Abbruch ein weiterer Schnitt begonnen";
  EXPECT_TRUE(namen(highlights).empty()) << json(namen(highlights)).dump();
  EXPECT_FALSE(hat_render_ordner(server.ordner().orte().cache_ordner()))
      << json(namen(server.ordner().orte().cache_ordner())).dump();

  // Two jobs at once: the cuts of each job's working folder form one block.
  const std::string erster = einreichen(port, pool_anfrage("Videos/Lang.mp4"));
  const std::string zweiter = einreichen(port, pool_anfrage("Videos/Lang.mp4"));
  for (const std::string& auftrag : {erster, zweiter}) {
    const Verlauf fertig = verfolgen(port, auftrag);
    EXPECT_EQ(fertig.ende["status"], "done") << fertig.ende.dump();
  }
  std::vector<Eintrag> zwei_jobs = mitschrift(log);
  zwei_jobs.erase(zwei_jobs.begin(), zwei_jobs.begin() + static_cast<std::ptrdiff_t>(nach_abbruch.size()));
  std::vector<std::string> folge;
  for (const Eintrag& e : zwei_jobs)
    if (folge.empty() || folge.back() != e.ordner) folge.push_back(e.ordner);
  EXPECT_EQ(folge.size(), 2u) << "Schnitte zweier Auftraege verschraenkt";
  EXPECT_GT(hoechstens_zugleich(zwei_jobs), 1);
}

}  // namespace
}  // namespace fieldreel::test
