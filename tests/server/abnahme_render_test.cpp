// Highlight videos as the interface orders them, over HTTP against the server
// that create_server builds: recordings made by ffmpeg in the video folder, a
// render request posted to /api/highlights, the job list polled until the job
// ends, the finished video checked frame- and sample-exact and fetched from
// /Highlights/ with byte ranges. Failed jobs leave no working file behind.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include <nlohmann/json.hpp>

#include "common/text.hpp"
#include "ffmpeg/ffmpeg_lauf.hpp"
#include "ffmpeg/quellen_probe.hpp"
#include "render/render_konstanten.hpp"
#include "render_medien.hpp"
#include "highlight_auftraege.hpp"
#include "testumgebung.hpp"

namespace fieldreel::test {
namespace {

using nlohmann::json;

constexpr const char* KEIN_VIDEOSTROM = "Quelle nicht lesbar (kein Videostrom)";

// Goals for both sides, a chance, a custom type, an excluded scene and two kick-offs.
json spiel_markers() {
  return json::array({
      json{{"type", "anpfiff"}, {"time", 0.2}},
      marker("tor", 0.5, 2.0, {{"team", "home"}}),
      marker("chance", 2.3, 2.8),
      marker("custom", 3.0, 3.4, {{"customTypeName", "Parade"}}),
      marker("aktion", 3.45, 3.7, {{"excluded", true}}),
      json{{"type", "anpfiff"}, {"time", 3.8}},
      marker("tor", 3.8, 5.0, {{"team", "away"}}),
  });
}

json spiel_anfrage(const std::string& src) {
  return json{{"src", src},
              {"matchLabel", "vom Client, wird ersetzt"},
              {"teams", {{"home", "FC Nordstadt"}, {"away", "SV Süd"}}},
              {"titel", {{"oben", "Abnahme"}, {"unten", "Saison"}}},
              {"settings", {{"showLogos", false}}},
              {"markers", spiel_markers()}};
}

std::string datei_inhalt(const fs::path& pfad) { return datei_lesen(pfad.string()).value_or(""); }

// width, height and fps of /api/videos/probe.
void pruefe_probe(std::uint16_t port, const std::string& name, int breite, int hoehe, double fps, double toleranz) {
  SCOPED_TRACE(name);
  const Antwort antwort = get(port, "/api/videos/probe?file=" + prozent_kodiert("Videos/" + name));
  ASSERT_EQ(antwort.status, 200) << antwort.koerper;
  const json probe = json::parse(antwort.koerper);
  EXPECT_EQ(probe["width"], breite);
  EXPECT_EQ(probe["height"], hoehe);
  ASSERT_TRUE(probe["fps"].is_number()) << antwort.koerper;
  EXPECT_NEAR(probe["fps"].get<double>(), fps, toleranz);
}


// The main job: a 1080p recording at 30000/1001 fps with sound becomes a highlight
// video of the scenes' exact frame and sample counts, served from /Highlights/.
TEST(AbnahmeRender, HdAufnahmeMitTonWirdBildgenauerZusammenschnitt) {
  GestarteterServer server;
  const fs::path videos = server.ordner().orte().get_videos_dir();
  const fs::path highlights = server.ordner().orte().get_highlights_dir();
  const std::string name = "Nord gegen Süd.mp4";
  mp4_machen(videos / name, "testsrc2=size=1920x1080:rate=30000/1001:duration=6",
             "sine=frequency=440:sample_rate=44100:duration=6", {"-g", "30"});
  server.starten();
  const std::uint16_t port = server.port();
  pruefe_probe(port, name, 1920, 1080, 30000.0 / 1001.0, 0.01);

  const json anfrage = spiel_anfrage("Videos/" + name);
  const std::string id = einreichen(port, anfrage);
  ASSERT_FALSE(id.empty());
  const Verlauf verlauf = verfolgen(port, id);
  const fs::path video = pruefe_fertigen_job(verlauf, highlights);
  EXPECT_EQ(verlauf.ende["matchLabel"], "Nord gegen Süd");
  EXPECT_EQ(verlauf.ende["kind"], "highlight");
  EXPECT_NE(std::find(verlauf.hinweise.begin(), verlauf.hinweise.end(), "rendern"), verlauf.hinweise.end());
  EXPECT_TRUE(std::any_of(verlauf.fortschritt.begin(), verlauf.fortschritt.end(),
                          [](double p) { return p > 0 && p < 100; }))
      << json(verlauf.fortschritt).dump();
  ASSERT_TRUE(fs::is_regular_file(video));
  EXPECT_EQ(namen(highlights), std::vector<std::string>{video.filename().string()});

  ffmpeg::ProbeCache cache;
  const szenen::SzenenObjekt szenen = testhilfe::erwartete_szenen(anfrage, videos / name, cache);
  ASSERT_EQ(szenen.abschnitte.size(), 4u);  // the excluded scene is not cut
  testhilfe::pruefe_video(video, testhilfe::bilder_summe(szenen), szenen::Bruch(30000, 1001));

  // Delivered as the player fetches it: whole, and in byte ranges.
  const std::string bytes = datei_inhalt(video);
  const std::string adresse = "/Highlights/" + prozent_kodiert(video.filename().string());
  const Antwort ganz = get(port, adresse);
  EXPECT_EQ(ganz.status, 200);
  EXPECT_EQ(ganz.wert("content-type"), "video/mp4");
  EXPECT_EQ(ganz.wert("accept-ranges"), "bytes");
  EXPECT_EQ(ganz.wert("content-length"), std::to_string(bytes.size()));
  EXPECT_TRUE(ganz.koerper == bytes);
  const Antwort stueck = get(port, adresse, "Range: bytes=100-1123\r\n");
  EXPECT_EQ(stueck.status, 206);
  EXPECT_EQ(stueck.wert("content-range"), "bytes 100-1123/" + std::to_string(bytes.size()));
  EXPECT_TRUE(stueck.koerper == bytes.substr(100, 1024));
  // The tail as a player seeking to the end asks for it (an open range).
  const Antwort ende = get(port, adresse, "Range: bytes=" + std::to_string(bytes.size() - 16) + "-\r\n");
  EXPECT_EQ(ende.status, 206);
  EXPECT_TRUE(ende.koerper == bytes.substr(bytes.size() - 16));

  // The finished job stays listed once, with the video it names.
  const json jobs = liste(port);
  EXPECT_EQ(std::count_if(jobs.begin(), jobs.end(),
                          [&](const json& j) { return j["resultFile"] == verlauf.ende["resultFile"]; }),
            1);
}

// A silent 25 fps recording and one with irregular timestamps, queued together:
// run one after the other, each exact on its own raster, the silent one with a
// silent AAC track of the right length. A 1080p 25 fps silent recording beside
// them is probed only. After a restart the finished videos are listed from
// disk and stale render leftovers are gone.
TEST(AbnahmeRender, StummeUndVariableAufnahmenHintereinander) {
  GestarteterServer server;
  const fs::path videos = server.ordner().orte().get_videos_dir();
  const fs::path highlights = server.ordner().orte().get_highlights_dir();
  mp4_machen(videos / "Pal stumm.mp4", "testsrc2=size=640x360:rate=25:duration=5", "", {"-g", "25"});
  mp4_machen(videos / "Hd stumm.mp4", "testsrc2=size=1920x1080:rate=25:duration=1", "");
  mp4_machen(videos / "Vfr.mp4", "testsrc2=size=640x360:rate=30:duration=5",
             "sine=frequency=300:sample_rate=48000:duration=5",
             {"-vf", "setpts='(N/30+0.003*sin(N*1.7))/TB'", "-vsync", "passthrough", "-video_track_timescale", "1000000"});
  server.starten();
  const std::uint16_t port = server.port();
  pruefe_probe(port, "Pal stumm.mp4", 640, 360, 25, 1e-9);
  pruefe_probe(port, "Hd stumm.mp4", 1920, 1080, 25, 1e-9);
  pruefe_probe(port, "Vfr.mp4", 640, 360, 30, 1.0);

  struct Fall {
    std::string name;
    json anfrage;
    std::string id;
  };
  std::vector<Fall> faelle = {{"Pal stumm.mp4", spiel_anfrage("Videos/Pal stumm.mp4"), ""},
                              {"Vfr.mp4", spiel_anfrage("Vfr.mp4"), ""}};
  for (Fall& f : faelle) f.id = einreichen(port, f.anfrage);
  for (const Fall& f : faelle) {
    SCOPED_TRACE(f.name);
    ASSERT_FALSE(f.id.empty());
    const Verlauf verlauf = verfolgen(port, f.id);
    const fs::path video = pruefe_fertigen_job(verlauf, highlights);
    ASSERT_TRUE(fs::is_regular_file(video));
    ffmpeg::ProbeCache cache;
    const szenen::SzenenObjekt szenen = testhilfe::erwartete_szenen(f.anfrage, videos / f.name, cache);
    ASSERT_EQ(szenen.abschnitte.size(), 4u);
    testhilfe::pruefe_video(video, testhilfe::bilder_summe(szenen), szenen.fps);
  }
  const std::vector<std::string> fertig = namen(highlights);
  ASSERT_EQ(fertig.size(), 2u);

  datei_schreiben(highlights / "_rendering_Alt.mp4", "halb");
  fs::last_write_time(highlights / "_rendering_Alt.mp4", fs::file_time_type::clock::now() - std::chrono::hours(13));
  datei_schreiben(highlights / "_rendering_Jung.mp4", "halb");
  fs::last_write_time(highlights / "_rendering_Jung.mp4", fs::file_time_type::clock::now() - std::chrono::hours(11));
  server.neu_starten();
  EXPECT_FALSE(fs::exists(highlights / "_rendering_Alt.mp4"));
  EXPECT_TRUE(fs::exists(highlights / "_rendering_Jung.mp4"));
  const json jobs = liste(server.port());
  ASSERT_EQ(jobs.size(), 2u) << jobs.dump();
  for (const json& job : jobs) {
    const std::string datei = job.value("resultFile", "");
    SCOPED_TRACE(datei);
    EXPECT_EQ(job["id"], datei);
    EXPECT_NE(std::find(fertig.begin(), fertig.end(), fs::path(datei).filename().string()), fertig.end());
    EXPECT_EQ(job["status"], "done");
    EXPECT_EQ(job["progress"], 100);
    EXPECT_EQ(job["kind"], "highlight");
    EXPECT_TRUE(job["createdAt"].is_string());
  }
  // Labels from the file names: "Highlights_" + label + "_" + date + "_" + time.
  EXPECT_EQ(jobs[0]["matchLabel"], "Vfr");
  EXPECT_EQ(jobs[1]["matchLabel"], "Pal_stumm");
  EXPECT_GT(jobs[0]["resultFile"].get<std::string>(), jobs[1]["resultFile"].get<std::string>());  // newest name first
}

// Jobs that cannot succeed end "error" with their code and leave nothing in the
// highlights folder: a source that is not a video, a cut-off recording (both
// with the clear reason of the frame-accurate path, never ffmpeg's version
// header of the fall-back), and a group without scenes (keine_szenen with its text).
TEST(AbnahmeRender, FehlschlaegeEndenMitFehlercodeOhneArbeitsdatei) {
  GestarteterServer server;
  const fs::path videos = server.ordner().orte().get_videos_dir();
  const fs::path highlights = server.ordner().orte().get_highlights_dir();
  mp4_machen(videos / "Gut.mp4", "testsrc2=size=320x180:rate=25:duration=5", "sine=duration=5");
  datei_schreiben(videos / "Kein Video.mp4", std::string(4096, 'x'));
  datei_schreiben(videos / "kaputt.mp4", "Das ist kein Video, nur ein Text mit falscher Endung.\n");
  // Without faststart the moov box is at the end: the first third holds none.
  const std::string ganz = datei_inhalt(videos / "Gut.mp4");
  datei_schreiben(videos / "Abgeschnitten.mp4", ganz.substr(0, ganz.size() / 3));
  server.starten();
  const std::uint16_t port = server.port();

  json ohne_szenen = spiel_anfrage("Gut.mp4");
  ohne_szenen["groupId"] = "u17";
  ohne_szenen["groupName"] = "U17";
  struct Fall {
    const char* name;
    json anfrage;
    const char* code;
    std::string text;  // empty: any non-empty text
  };
  const std::vector<Fall> faelle = {
      {"kein Video", spiel_anfrage("Kein Video.mp4"), "render_fehler", KEIN_VIDEOSTROM},
      {"kaputt.mp4", spiel_anfrage("kaputt.mp4"), "render_fehler", KEIN_VIDEOSTROM},
      {"abgeschnitten", spiel_anfrage("Abgeschnitten.mp4"), "render_fehler", KEIN_VIDEOSTROM},
      {"ohne Szenen", ohne_szenen, "keine_szenen", std::string(render::KEINE_SZENEN_TEXT)},
  };
  for (const Fall& f : faelle) {
    SCOPED_TRACE(f.name);
    const std::string id = einreichen(port, f.anfrage);
    ASSERT_FALSE(id.empty());
    const Verlauf verlauf = verfolgen(port, id);
    EXPECT_EQ(verlauf.ende["status"], "error");
    EXPECT_EQ(verlauf.ende["fehlerCode"], f.code) << verlauf.ende.dump();
    ASSERT_TRUE(verlauf.ende["error"].is_string());
    if (f.text.empty()) {
      EXPECT_FALSE(verlauf.ende["error"].get<std::string>().empty());
    } else {
      EXPECT_EQ(verlauf.ende["error"], f.text);
    }
    EXPECT_TRUE(verlauf.ende["resultFile"].is_null());
    EXPECT_TRUE(verlauf.ende["hinweisCode"].is_null());
    EXPECT_FALSE(hat_arbeitsnamen(highlights));
    EXPECT_TRUE(namen(highlights).empty()) << json(namen(highlights)).dump();
  }

  // Odd markers (negative, huge, non-numeric and missing times, 10,000 of an
  // unknown type) beside a scene that runs past the recording's end: the job
  // succeeds with the scenes the rules make of them, never longer than the
  // recording (a marker without times is a scene of 10 s from 0).
  json schraeg = spiel_anfrage("Gut.mp4");
  schraeg["markers"] = json::array({
      marker("tor", -5, -1, {{"team", "home"}}),
      marker("chance", 1e300, 1e301),
      json{{"type", "tor"}, {"time", "NaN"}, {"clipStart", "abc"}, {"clipEnd", nullptr}},
      json{{"type", "chance"}},
      marker("aktion", 4.0, 100.0),
  });
  for (int i = 0; i < 10000; ++i) schraeg["markers"].push_back(marker("unbekannt", i * 0.01, i * 0.01 + 1));
  const std::string id = einreichen(port, schraeg);
  ASSERT_FALSE(id.empty());
  const Verlauf verlauf = verfolgen(port, id);
  const fs::path video = pruefe_fertigen_job(verlauf, highlights);
  ASSERT_TRUE(fs::is_regular_file(video));
  ffmpeg::ProbeCache cache;
  const szenen::SzenenObjekt szenen = testhilfe::erwartete_szenen(schraeg, videos / "Gut.mp4", cache);
  ASSERT_FALSE(szenen.abschnitte.empty());
  EXPECT_EQ(testhilfe::bilder_zaehlen(video), testhilfe::bilder_summe(szenen));
  EXPECT_LE(testhilfe::bilder_summe(szenen), 125);  // 5 s at 25 fps
}

// settings.resolution takes "original" or a whole even height from 144 to
// 4320; any other value renders at the recording's own height instead of
// ending in an ffmpeg error (an odd height) or a stamp-sized video.
TEST(AbnahmeRender, AufloesungAusserhalbDerRegelBleibtOriginal) {
  GestarteterServer server;
  const fs::path videos = server.ordner().orte().get_videos_dir();
  const fs::path highlights = server.ordner().orte().get_highlights_dir();
  mp4_machen(videos / "Klein.mp4", "testsrc2=size=320x180:rate=25:duration=2", "sine=duration=2");
  server.starten();
  const fs::path ffmpeg_programm = ffmpeg::find_ffmpeg({});

  struct Fall {
    json resolution;
    std::pair<int, int> groesse;
  };
  const std::vector<Fall> faelle = {
      {721, {320, 180}}, {2, {320, 180}}, {"100000", {320, 180}}, {360, {640, 360}},
  };
  for (const Fall& f : faelle) {
    SCOPED_TRACE(f.resolution.dump());
    json anfrage = spiel_anfrage("Klein.mp4");
    anfrage["markers"] = json::array({marker("tor", 0.2, 0.8, {{"team", "home"}})});
    anfrage["settings"]["resolution"] = f.resolution;
    const std::string id = einreichen(server.port(), anfrage);
    ASSERT_FALSE(id.empty());
    const Verlauf verlauf = verfolgen(server.port(), id);
    const fs::path video = pruefe_fertigen_job(verlauf, highlights);
    ASSERT_TRUE(fs::is_regular_file(video));
    EXPECT_EQ(ffmpeg::probe_video_size(ffmpeg_programm, video), f.groesse);
  }
}

// A recording deleted after its job was queued: the job fails when its turn
// comes, with a code, and leaves no working file. The worker is started only
// after the deletion, so the order is certain.
TEST(AbnahmeRender, AufnahmeNachDemEinreihenGeloescht) {
  ApiServer server;
  const fs::path videos = server.ordner().orte().get_videos_dir();
  const fs::path highlights = server.ordner().orte().get_highlights_dir();
  mp4_machen(videos / "Weg.mp4", "testsrc2=size=320x180:rate=25:duration=5", "sine=duration=5");
  const std::string id = einreichen(server.port(), spiel_anfrage("Weg.mp4"));
  ASSERT_FALSE(id.empty());
  const std::optional<json> wartend = job_suchen(liste(server.port()), id);
  ASSERT_TRUE(wartend);
  EXPECT_EQ((*wartend)["status"], "queued");
  EXPECT_EQ((*wartend)["matchLabel"], "Weg");
  fs::remove(videos / "Weg.mp4");
  server.ordner().dienste().highlights.starten();
  const Verlauf verlauf = verfolgen(server.port(), id);
  EXPECT_EQ(verlauf.ende["status"], "error");
  EXPECT_EQ(verlauf.ende["fehlerCode"], "render_fehler") << verlauf.ende.dump();
  EXPECT_TRUE(verlauf.ende["error"].is_string() && !verlauf.ende["error"].get<std::string>().empty());
  EXPECT_FALSE(hat_arbeitsnamen(highlights));
  EXPECT_TRUE(namen(highlights).empty()) << json(namen(highlights)).dump();
}

// Requests refused before anything is queued: a src with path parts that points
// at a recording outside the video folder, and a body that is no object.
TEST(AbnahmeRender, AbgewieseneAnfragenReihenNichtsEin) {
  ApiServer server;
  const fs::path daten = server.ordner().orte().get_videos_dir().parent_path();
  datei_schreiben(daten / "aussen.mp4", "kein Video, aber vorhanden");
  struct Fall {
    std::string koerper;
    int status;
    std::string fehler;
  };
  const std::vector<Fall> faelle = {
      {json{{"src", "../aussen.mp4"}, {"markers", spiel_markers()}}.dump(), 404,
       "Video nicht gefunden: ../aussen.mp4"},
      {json{{"src", "..\\aussen.mp4"}, {"markers", spiel_markers()}}.dump(), 404,
       "Video nicht gefunden: ..\\aussen.mp4"},
      {json{{"src", "Videos/fehlt.mp4"}, {"markers", spiel_markers()}}.dump(), 404,
       "Video nicht gefunden: Videos/fehlt.mp4"},
      {"[1, 2]", 400, "Ungültiges JSON."},
      {"{kaputt", 400, "Ungültiges JSON."},
  };
  for (const Fall& f : faelle) {
    SCOPED_TRACE(f.koerper);
    const Antwort antwort = post_json(server.port(), "/api/highlights", f.koerper);
    EXPECT_EQ(antwort.status, f.status);
    const json inhalt = json::parse(antwort.koerper, nullptr, false);
    ASSERT_TRUE(inhalt.is_object()) << antwort.koerper;
    EXPECT_EQ(inhalt["error"], f.fehler);
  }
  EXPECT_TRUE(liste(server.port()).empty());
}

TEST(AbnahmeRender, KonstantenDerOberflaeche) {
  ApiServer server;
  const Antwort antwort = get(server.port(), "/api/konstanten");
  EXPECT_EQ(antwort.status, 200);
  EXPECT_EQ(antwort.wert("content-type").rfind("application/json", 0), 0u) << antwort.wert("content-type");
  EXPECT_EQ(json::parse(antwort.koerper), json::parse(R"({
    "szeneStandardlaenge": 10, "torZaehltVorEndeS": 2.0, "liveVorlaufS": 15.0, "liveNachlaufS": 5.0,
    "liveTippVersatzS": 3.0, "geometrieToleranzS": 0.05, "uploadMaxHoehe": 1080,
    "musikZielStandard": "takt", "musikSpielraumStandard": "normal",
    "musikDuckingStandard": "aus", "musikOriginalStandard": "leise"})"));
}

}  // namespace
}  // namespace fieldreel::test
