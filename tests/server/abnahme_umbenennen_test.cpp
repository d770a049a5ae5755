// A rename killed between its steps, as the interface sees it after the next
// start: a child process runs the rename and is killed (SIGKILL) before one of
// its steps; then the server starts on the same folders, and its lists show
// every highlight video with its music credit and every upload version beside
// its recording, each file with its own content.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <set>

#include "common/json_zugriff.hpp"
#include "common/text.hpp"
#include "library/umbenennen.hpp"
#include "platform/datei.hpp"
#include "testumgebung.hpp"

namespace fieldreel::test {
namespace {

using nlohmann::json;

std::set<std::string> inhalt(const fs::path& ordner) {
  std::set<std::string> namen;
  for (const auto& eintrag : fs::directory_iterator(ordner)) namen.insert(eintrag.path().filename().string());
  return namen;
}

// Runs the rename in a child that is killed before its rename call number
// abbruch (counted from 0, the calls of a rollback included); the call number
// fehlschlag, if given, fails instead of renaming. Returns whether the kill came.
bool im_kind_abbrechen(const std::function<void(const library::Umbenenner&)>& umbenennen, int abbruch,
                       int fehlschlag = -1) {
  const pid_t kind = ::fork();
  if (kind == 0) {
    int aufruf = 0;
    umbenennen([&](const fs::path& alt, const fs::path& neu) {
      if (aufruf == abbruch) ::kill(::getpid(), SIGKILL);
      if (aufruf++ == fehlschlag) return std::make_error_code(std::errc::io_error);
      return platform::umbenennen_ohne_ersetzen(alt, neu);
    });
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(kind, &status, 0);
  return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

// The folder with the files (name, content).
void lege_an(const fs::path& ordner, const std::map<std::string, std::string>& dateien) {
  fs::create_directories(ordner);
  for (const auto& [name, inhalt] : dateien) datei_schreiben(ordner / name, inhalt);
}

std::string musik_begleitdatei(const std::string& track_id) {
  return json{{"format", "fieldreel-musik-sidecar"},
              {"version", 1},
              {"track_id", track_id},
              {"credit", {{"titel", "Lied " + track_id}, {"kuenstler", "Band"}}}}
      .dump();
}

json liste(std::uint16_t port, const std::string& ziel) {
  const Antwort antwort = get(port, ziel);
  EXPECT_EQ(antwort.status, 200) << antwort.roh;
  return json::parse(antwort.koerper, nullptr, false);
}

TEST(AbnahmeUmbenennen, KillBetweenHighlightStepsKeepsEveryCreditWithItsVideo) {
  // The video and its two companions: three steps; a kill before each.
  for (int schritt = 0; schritt < 3; ++schritt) {
    GestarteterServer server;
    const fs::path ordner = server.ordner().orte().get_highlights_dir();
    lege_an(ordner, {{"Clip.mp4", "video"},
                     {"Clip.mp4.musik.json", musik_begleitdatei("eigen")},
                     {"Clip.mp4.lizenz.json", json{{"format", "fieldreel-lizenz-sidecar"}, {"version", 1}}.dump()},
                     {"Anderes.mp4", "anderes"}});
    const Orte& orte = server.ordner().orte();
    ASSERT_TRUE(im_kind_abbrechen(
        [&](const library::Umbenenner& umbenenner) {
          library::highlights_umbenennen_mit_schritt(json{{"file", "Highlights/Clip.mp4"}, {"newName", "Neu"}}, orte,
                                                     server.ordner().dienste().belegungen, umbenenner);
        },
        schritt))
        << schritt;

    server.starten();
    const json jobs = liste(server.port(), "/api/highlights").at("jobs");
    std::set<std::string> gelistet;
    for (const json& job : jobs) {
      const std::string datei = job.at("resultFile");
      gelistet.insert(datei);
      if (datei == "Highlights/Anderes.mp4") continue;
      EXPECT_EQ(mitglied(job.at("musik"), "track_id"), "eigen") << schritt << ": " << job.dump();
    }
    EXPECT_EQ(gelistet, (std::set<std::string>{"Highlights/Anderes.mp4", "Highlights/Clip.mp4"})) << schritt;
    EXPECT_EQ(inhalt(ordner),
              (std::set<std::string>{"Anderes.mp4", "Clip.mp4", "Clip.mp4.musik.json", "Clip.mp4.lizenz.json"}))
        << schritt;
    EXPECT_EQ(datei_lesen((ordner / "Clip.mp4").string()), "video") << schritt;
  }
}

TEST(AbnahmeUmbenennen, KillBetweenRecordingStepsKeepsEveryUploadVersionWithItsRecording) {
  // Spiel.mp4, Spiel_HD (2).mp4, Spiel_HD.mp4: three steps; a kill before
  // each, and a kill on the way back after the third step failed.
  struct Fall {
    int abbruch;
    int fehlschlag;
  };
  for (const Fall fall : {Fall{0, -1}, Fall{1, -1}, Fall{2, -1}, Fall{3, 2}, Fall{4, 2}}) {
    const std::string schritt = std::to_string(fall.abbruch) + "/" + std::to_string(fall.fehlschlag);
    GestarteterServer server;
    const fs::path ordner = server.ordner().orte().get_videos_dir();
    lege_an(ordner,
            {{"Spiel.mp4", "original"}, {"Spiel_HD.mp4", "hd"}, {"Spiel_HD (2).mp4", "hd2"}, {"Ohne.mp4", "ohne"}});
    const Orte& orte = server.ordner().orte();
    ASSERT_TRUE(im_kind_abbrechen(
        [&](const library::Umbenenner& umbenenner) {
          library::videos_umbenennen(json{{"file", "Videos/Spiel.mp4"}, {"newName", "Neu"}}, orte, server.ordner().dienste().belegungen, {},
                                     umbenenner);
        },
        fall.abbruch, fall.fehlschlag))
        << schritt;

    server.starten();
    std::set<std::string> gelistet;
    const json videos = liste(server.port(), "/api/videos").at("videos");
    for (const json& video : videos) gelistet.insert(video.at("file").get<std::string>());
    EXPECT_EQ(gelistet, (std::set<std::string>{"Videos/Ohne.mp4", "Videos/Spiel.mp4", "Videos/Spiel_HD (2).mp4",
                                               "Videos/Spiel_HD.mp4"}))
        << schritt;
    EXPECT_EQ(inhalt(ordner), (std::set<std::string>{"Ohne.mp4", "Spiel.mp4", "Spiel_HD (2).mp4", "Spiel_HD.mp4"}))
        << schritt;
    EXPECT_EQ(datei_lesen((ordner / "Spiel_HD (2).mp4").string()), "hd2") << schritt;
    EXPECT_EQ(datei_lesen((ordner / "Spiel.mp4").string()), "original") << schritt;
  }
}

}  // namespace
}  // namespace fieldreel::test
