/*
 * Checks how abschnitte_aus_markern plans sections from markers. Clip ranges of the chosen group
 * are merged, laid on the frame grid, cut at the end of the recording and given their key moments,
 * and the result is a SzenenObjekt that als_json can write. Frame positions are half-open ranges,
 * and times are exact fractions, so the tests can demand equality instead of closeness. Kick-offs
 * matter as well, because a section start must not slip across one.
 */
#include "scenes/szenen_objekt.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "scenes/szenen_fehler.hpp"

namespace fieldreel::szenen {
namespace {

using nlohmann::json;

std::vector<Marker> liste(const char* text) { return marker_liste(json::parse(text)); }

// First frame and the frame after the last one, so e - s is the length.
struct Erwartet {
  std::int64_t s, e;
};

std::vector<Erwartet> bilder(const SzenenObjekt& objekt) {
  std::vector<Erwartet> ergebnis;
  for (const auto& a : objekt.abschnitte) ergebnis.push_back({a.s_bild, a.e_bild});
  return ergebnis;
}

// Comparison and output stand in the namespace of Erwartet so that std::vector and GoogleTest find
// them by argument-dependent lookup; without the output a failure would print raw bytes.
bool operator==(const Erwartet& a, const Erwartet& b) { return a.s == b.s && a.e == b.e; }
std::ostream& operator<<(std::ostream& aus, const Erwartet& a) { return aus << "[" << a.s << "," << a.e << ")"; }

// Clips 20-30 and 22-32 join to 20-32, which is 12 s × 25 = 300 frames. The moments come from each
// marker's own clip end minus 2 s, 28 and 30, not from the end of the merged section. In the
// second plan 20-30 and 31-41 leave a gap of one second and stay apart.
TEST(SzenenObjekt, NearScenesMergeAndFarScenesStaySeparate) {
  const auto nah = abschnitte_aus_markern(
      liste(R"([{"id":"a","type":"chance","time":20},{"id":"b","type":"chance","time":22}])"), std::nullopt, Bruch(25),
      std::nullopt);
  ASSERT_EQ(nah.abschnitte.size(), 1u);
  const Abschnitt& a = nah.abschnitte[0];
  EXPECT_EQ(a.S, Bruch(20));
  EXPECT_EQ(a.E, Bruch(32));
  EXPECT_EQ(a.n_bilder(), 300);
  EXPECT_EQ(a.marker_ids, (std::vector<std::string>{"a", "b"}));
  ASSERT_EQ(a.momente.size(), 2u);
  EXPECT_EQ(a.momente[0].t, Bruch(28));
  EXPECT_EQ(a.momente[0].quelle, "pc");
  EXPECT_EQ(a.momente[1].t, Bruch(30));

  const auto fern = abschnitte_aus_markern(
      liste(R"([{"id":"a","type":"chance","time":20},{"id":"b","type":"chance","time":31}])"), std::nullopt, Bruch(25),
      std::nullopt);
  EXPECT_EQ(bilder(fern), (std::vector<Erwartet>{{500, 750}, {775, 1025}}));
}

// A start goes to the nearest frame unless that would carry it over a kick-off: 12.505 × 25 =
// 312.625 would round to 313, but the kick-off at 12.51 owns 313, so the start stays at 312.
// Lengths are at least one frame, and a start is never before the previous end: 10.002 s falls on
// 250, which is taken, and moves to 251.
TEST(SzenenObjekt, FrameGridRoundsTiesToEvenAndNeverCrossesAKickOff) {
  struct Fall {
    const char* markers;
    Bruch fps;
    std::vector<Erwartet> erwartet;
  };
  const Fall faelle[] = {
      // 12.5 s × 25 = 312.5 rounds to 312 …
      {R"([{"type":"chance","time":12.5,"clipEnd":20}])", Bruch(25), {{312, 500}}},
      // … and 313.5 to 314
      {R"([{"type":"chance","time":12.54,"clipEnd":20}])", Bruch(25), {{314, 500}}},
      // a start on the kick-off at 12.5 s begins with the kick-off's frame 313
      {R"([{"type":"chance","time":12.5,"clipEnd":20},{"type":"anpfiff","time":12.5}])", Bruch(25), {{313, 500}}},
      // a start just before a kick-off is not rounded onto the kick-off's frame
      {R"([{"type":"chance","time":12.505,"clipEnd":20},{"type":"anpfiff","time":12.51}])", Bruch(25), {{312, 500}}},
      // the length is rounded from the rounded start: 10.5 × 25 − 250 = 12.5 → 12 frames
      {R"([{"type":"chance","time":10,"clipEnd":10.5}])", Bruch(25), {{250, 262}}},
      // 29.97: 100 s → frame 2997 (99.9999 s), 110 s → 3297
      {R"([{"type":"chance","time":100,"clipEnd":110}])", Bruch(30000, 1001), {{2997, 3297}}},
      // a scene of one frame pushes the next start behind its end
      {R"([{"type":"chance","time":10,"clipEnd":10.001},{"type":"chance","time":10.002,"clipEnd":20}])", Bruch(25),
       {{250, 251}, {251, 500}}},
      // an empty clip still gives one frame
      {R"([{"type":"chance","time":10,"clipEnd":9}])", Bruch(25), {{250, 251}}},
  };
  for (const auto& fall : faelle) {
    EXPECT_EQ(bilder(abschnitte_aus_markern(liste(fall.markers), std::nullopt, fall.fps, std::nullopt)), fall.erwartet)
        << fall.markers;
  }
}

// The length is counted from the rounded start: 110 s is 3296.7 frames, minus 2997 gives 299.7, so
// 300. These last 300 × 1001/30000 = 10.01 s.
TEST(SzenenObjekt, ExactTimesOnTheNtscGrid) {
  const auto objekt = abschnitte_aus_markern(liste(R"([{"id":"x","type":"aktion","time":105,"clipStart":100,"clipEnd":110}])"),
                                             "allgemein", Bruch(30000, 1001), 3600.0, false, std::string("spiel.mp4"));
  const json j = objekt.als_json();
  EXPECT_EQ(j["format"], "fieldreel-szenen");
  EXPECT_EQ(j["version"], 1);
  EXPECT_EQ(j["quelle"]["datei"], "spiel.mp4");
  EXPECT_DOUBLE_EQ(j["quelle"]["fps"].get<double>(), 30000.0 / 1001.0);
  EXPECT_EQ(j["quelle"]["hat_ton"], false);
  EXPECT_EQ(j["gruppe_id"], "allgemein");
  const json& a = j["abschnitte"][0];
  EXPECT_EQ(a["i"], 0);
  // Comparing the dumped text also checks that the number is written as a short decimal, without
  // floating-point tails.
  EXPECT_EQ(a["S"].dump(), "99.9999");
  EXPECT_EQ(a["E"].dump(), "110.0099");
  EXPECT_EQ(a["n_bilder"], 300);
  EXPECT_EQ(a["momente"][0]["t"].dump(), "105.0");
  EXPECT_EQ(a["momente"][0]["quelle"], "alt");
  // A scene that is not a goal has no team key at all.
  EXPECT_FALSE(a["momente"][0].contains("team"));
  EXPECT_EQ(j["video_dauer_aus"].dump(), "10.01");
  EXPECT_EQ(objekt.video_dauer_aus(), Bruch(1001, 100));
}

TEST(SzenenObjekt, RecordingEndCutsAndDrops) {
  // 30.01 s × 25 = 750.25, so 750 whole frames exist. The first clip fits and ends at 750; the
  // second begins at 30.02, after the recording, and is dropped rather than shortened to one
  // frame. With a length of 20 s both begin too late.
  const auto markers = liste(R"([{"type":"chance","time":25,"clipEnd":30.005},{"type":"chance","time":30.02,"clipEnd":40}])");
  const auto objekt = abschnitte_aus_markern(markers, std::nullopt, Bruch(25), 30.01);
  EXPECT_EQ(bilder(objekt), (std::vector<Erwartet>{{625, 750}}));
  EXPECT_EQ(objekt.abschnitte[0].E, Bruch(30));
  EXPECT_TRUE(abschnitte_aus_markern(markers, std::nullopt, Bruch(25), 20.0).abschnitte.empty());
  // a non-finite length counts as unknown
  EXPECT_EQ(abschnitte_aus_markern(markers, std::nullopt, Bruch(25), std::nan("")).abschnitte.size(), 2u);
}

// Clips sharing a section are merged first, then each marker gets its moment, held inside the
// section with half a second of distance at the edges. The third section is too short for that
// distance.
TEST(SzenenObjekt, KeyMomentsInsideTheirSection) {
  const auto objekt = abschnitte_aus_markern(liste(R"([
      {"id":"b","type":"chance","time":15,"clipStart":10,"clipEnd":20,"schluessel":10.2},
      {"id":"a","type":"aktion","time":15,"clipStart":10,"clipEnd":20,"schluessel":10.3},
      {"id":"t","type":"tor","team":"away","time":15,"clipStart":10,"clipEnd":20.5},
      {"id":"l","type":"tor","team":"eigen","time":130,"clipStart":115,"clipEnd":135},
      {"id":"k","type":"chance","time":300,"clipStart":300,"clipEnd":300.5},
      {"id":"g","type":"tor","team":"home","time":300.2,"clipStart":300.1,"clipEnd":300.5}
  ])"), std::nullopt, Bruch(25), std::nullopt);
  // Later lines index the sections and moments directly, so the counts are asserted and not just
  // expected.
  ASSERT_EQ(objekt.abschnitte.size(), 3u);
  const auto& lang = objekt.abschnitte[0].momente;
  ASSERT_EQ(lang.size(), 3u);
  // schluessel 10.2 and 10.3 both held at S + 0.5, then ordered by marker id
  EXPECT_EQ(lang[0].marker_id, "a");
  EXPECT_EQ(lang[1].marker_id, "b");
  EXPECT_EQ(lang[0].t, Bruch(105, 10));
  EXPECT_EQ(lang[1].t, Bruch(105, 10));
  // The goal's clip end 20.5 minus 2 s.
  EXPECT_EQ(lang[2].t, Bruch(185, 10));
  EXPECT_EQ(lang[2].rang, 4);
  EXPECT_EQ(lang[2].team, "away");
  const auto& live = objekt.abschnitte[1].momente[0];
  EXPECT_EQ(live.quelle, "tafel_live");
  EXPECT_DOUBLE_EQ(live.sicherheit, 0.6);
  // A live goal is placed 3 s before its time, 130 - 3, not 2 s before its clip end, which would
  // be 133.
  EXPECT_EQ(live.t, Bruch(127));
  // For a goal the team key is present even when the side is neither home nor away; it is then
  // null, unlike the missing key of other scenes.
  EXPECT_TRUE(objekt.als_json()["abschnitte"][1]["momente"][0]["team"].is_null());
  // a section below 1 s: estimated moments in the middle, the scoreboard moment stays on its frame
  const auto& kurz = objekt.abschnitte[2];
  EXPECT_EQ(kurz.n_bilder(), 12);  // 300.5 × 25 − 7500 = 12.5 → 12
  ASSERT_EQ(kurz.momente.size(), 2u);
  EXPECT_EQ(kurz.momente[0].marker_id, "g");
  EXPECT_EQ(kurz.momente[0].t, Bruch(30010, 100));  // clip start 300.1, not the clip end − 2
  EXPECT_EQ(kurz.momente[1].marker_id, "k");
  // Half of the 12 frames is 6, so the moment lies at 300.24 and sorts after the goal at 300.1.
  EXPECT_EQ(kurz.momente[1].t, Bruch(300) + Bruch(6, 25));
}

// The kick-offs at 12.5 belong to other groups than the planned "b", yet they count once in the
// list and still move the start of b's scene from 312 to 313. Scenes of group a and excluded ones
// do not appear. Kick-off times are rounded to six decimals.
TEST(SzenenObjekt, KickOffsOfEveryGroupAndOnlyThePlannedGroupsScenes) {
  const auto objekt = abschnitte_aus_markern(liste(R"([
      {"type":"anpfiff","time":12.5,"groupId":"andere"},
      {"type":"anpfiff","time":12.5},
      {"type":"anpfiff","time":2800.1234567},
      {"type":"chance","time":12.5,"clipEnd":20,"groupId":"b"},
      {"type":"chance","time":40,"groupId":"a"},
      {"type":"chance","time":60,"groupId":"b","excluded":true}
  ])"), std::string("b"), Bruch(25), std::nullopt);
  EXPECT_EQ(objekt.anpfiffe, (std::vector<double>{12.5, 2800.123457}));
  EXPECT_EQ(bilder(objekt), (std::vector<Erwartet>{{313, 500}}));
  EXPECT_EQ(objekt.als_json()["gruppe_id"], "b");
}

// The rate is checked even when there are no markers to plan, so a bad rate cannot pass unnoticed
// as an empty result.
TEST(SzenenObjekt, FrameRateMustBeAboveZero) {
  for (const Bruch& fps : {Bruch(0), Bruch(-25)}) {
    try {
      abschnitte_aus_markern({}, std::nullopt, fps, std::nullopt);
      ADD_FAILURE();
    } catch (const SzenenFehler& fehler) {
      EXPECT_STREQ(fehler.what(), "fps muss groesser 0 sein.");
    }
  }
}

}  // namespace
}  // namespace fieldreel::szenen
