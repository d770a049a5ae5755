// The highlight's length before rendering, over HTTP against the server that
// create_server builds: a 20-s recording at the NTSC rate 30000/1001 made by
// ffmpeg, so that cutting on its frame grid shows in the numbers.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "abnahme_suite.hpp"
#include "highlight_auftraege.hpp"
#include "platform/prozess.hpp"

namespace fieldreel::test {
namespace {

using nlohmann::json;

constexpr const char* WEG = "/api/highlights/laenge";
// At this rate frames do not fall on whole seconds: frame 30 lies at 1.001 s.
constexpr double NTSC = 30000.0 / 1001.0;

// The tests only ask for lengths and change nothing, so one recording and one server serve them
// all. The recording is made before the server starts.
class AbnahmeLaenge : public AbnahmeSuite {
 protected:
  static void SetUpTestSuite() {
    server_ = new GestarteterServer();
    platform::ProzessAuftrag auftrag;
    auftrag.argumente = {"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=s=160x90:r=30000/1001:d=20",
                         "-c:v", "libx264", "-preset", "ultrafast", (videos() / "Spiel.mp4").string()};
    auftrag.zeitlimit = std::chrono::minutes(1);
    const auto ergebnis = platform::prozess_ausfuehren(auftrag);
    // ASSERT leaves this function on failure, so without a recording the server is not started.
    ASSERT_TRUE(ergebnis.ist_erfolg()) << ergebnis.fehler_ende();
    server_->starten();
  }
  // Posts the body, checks the status and returns the parsed answer. A wrong status is reported
  // together with the body sent, but the test goes on with the answer it got.
  static json fragen(json koerper, int status = 200) {
    const Antwort antwort = post_json(port(), WEG, koerper.dump());
    EXPECT_EQ(antwort.status, status) << koerper.dump() << " → " << antwort.koerper;
    return als_json(antwort);
  }
};

// The groupId null stands for the scenes without a group, not for all scenes: a marker of
// "g-andere" is cut only when that group is asked for.
TEST_F(AbnahmeLaenge, AbschnitteAufDemBildraster) {
  struct Fall {
    const char* grund;
    json markers;
    json gruppe;
    std::vector<std::int64_t> bilder;  // of each section
  };
  const json anderer = {{"groupId", "g-andere"}};
  // The second scene starts at 10 s, 299.70 frames, so at frame 300, and its 2.5 s are 74.93
  // frames: 75. The overlapping scenes run from 1 to 4 s, 89.91 frames, giving 90 and not 60 + 60.
  // The group's scene of 4 s has 119.88 frames: 120.
  const Fall faelle[] = {
      // Frame 30 is the nearest to 1 s; the end 3 s lies 59.94 frames later: 60 frames.
      {"two scenes, each on whole frames", json::array({marker("tor", 1, 3), marker("chance", 10, 12.5)}), nullptr,
       {60, 75}},
      {"overlapping scenes become one cut", json::array({marker("tor", 1, 3), marker("chance", 2, 4)}), nullptr, {90}},
      {"a copy adds nothing", json::array({marker("tor", 1, 3), marker("tor", 1, 3)}), nullptr, {60}},
      {"excluded scenes and other groups are not cut",
       json::array({marker("tor", 1, 3), marker("aktion", 5, 9, {{"excluded", true}}), marker("aktion", 5, 9, anderer)}),
       nullptr, {60}},
      {"the chosen group alone", json::array({marker("tor", 1, 3), marker("aktion", 5, 9, anderer)}), "g-andere", {120}},
      {"a group without scenes", json::array({marker("tor", 1, 3)}), "leer", {}},
      {"kick-offs are no scenes", json::array({{{"type", "anpfiff"}, {"time", 2}}}), nullptr, {}},
  };
  for (const Fall& fall : faelle) {
    SCOPED_TRACE(fall.grund);
    const json antwort = fragen({{"src", "Spiel.mp4"}, {"markers", fall.markers}, {"groupId", fall.gruppe}});
    // Also with nothing to cut the answer must hold a list, an empty one; the total is then 0 and
    // the frame rate is still given.
    ASSERT_TRUE(antwort["abschnitte"].is_array()) << antwort.dump();
    std::vector<std::int64_t> bilder;
    std::int64_t summe = 0;
    for (const json& abschnitt : antwort["abschnitte"]) {
      bilder.push_back(abschnitt["bilder"].get<std::int64_t>());
      summe += bilder.back();
      // The times are in seconds, so the distance times the rate must come back to the whole
      // number of frames, within a thousandth of a frame.
      EXPECT_NEAR((abschnitt["ende"].get<double>() - abschnitt["start"].get<double>()) * NTSC, bilder.back(), 1e-3);
    }
    EXPECT_EQ(bilder, fall.bilder);
    EXPECT_EQ(antwort["bilder"], summe);
    EXPECT_NEAR(antwort["sekunden"].get<double>(), summe / NTSC, 1e-6);
    EXPECT_NEAR(antwort["fps"].get<double>(), NTSC, 1e-9);
  }
}

// The start at 18 s is 539.46 frames, so frame 539. Up to the marked end at 25 s it would be about
// 210 frames; the recording leaves 61.
TEST_F(AbnahmeLaenge, SzeneUeberDasEndeEndetMitDerAufnahme) {
  const json antwort = fragen({{"src", "Spiel.mp4"}, {"markers", json::array({marker("chance", 18, 25)})}});
  ASSERT_EQ(antwort["abschnitte"].size(), 1u) << antwort.dump();
  const json& abschnitt = antwort["abschnitte"][0];
  EXPECT_NEAR(abschnitt["start"].get<double>() * NTSC, 539, 1e-3) << abschnitt.dump();
  // The recording has 600 frames (20.02 s); nothing is cut past its last one.
  EXPECT_EQ(abschnitt["bilder"], 600 - 539) << abschnitt.dump();
}

TEST_F(AbnahmeLaenge, AblehnungenMitText) {
  struct Fall {
    const char* grund;
    json koerper;
    int status;
  };
  const json markers = json::array({marker("tor", 1, 3)});
  // The games form has no src at the top level either, yet it gets 400 and not 404: it is turned
  // down as a form before a recording is looked for.
  const Fall faelle[] = {
      {"no recording named", {{"markers", markers}}, 404},
      {"a recording that is not there", {{"src", "Fehlt.mp4"}, {"markers", markers}}, 404},
      {"no markers", {{"src", "Spiel.mp4"}}, 400},
      {"markers that are no list", {{"src", "Spiel.mp4"}, {"markers", "tor"}}, 400},
      {"the games form", {{"spiele", json::array({{{"src", "Spiel.mp4"}, {"markers", markers}}})}}, 400},
  };
  for (const Fall& fall : faelle) {
    SCOPED_TRACE(fall.grund);
    const json antwort = fragen(fall.koerper, fall.status);
    ASSERT_TRUE(antwort.is_object());
    ASSERT_TRUE(antwort["error"].is_string());
    // Only a text that is not empty is asked for, so its wording can change without touching this
    // test.
    EXPECT_FALSE(antwort["error"].get<std::string>().empty());
  }
}

}  // namespace
}  // namespace fieldreel::test
