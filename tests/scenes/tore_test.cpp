/*
 * Checks how goal markers become a running score. A marker is first classed as a live scene or
 * not, which decides where its goal moment lies; _tor_markers then collects the goals with these
 * moments, and the score functions count them at a position or split a segment into intervals.
 * Goals from earlier files are put in front of the list, so the counting needs no special case for
 * them.
 */
#include "scenes/tore.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace fieldreel::szenen {
namespace {

using nlohmann::json;

Marker marker(const char* text) { return marker_aus_json(json::parse(text)); }
std::vector<Marker> liste(const char* text) { return marker_liste(json::parse(text)); }

// An id starting with "live-" or "trk-" is enough, whatever the clip. Otherwise the clip has to
// run from 15 s before to 5 s after the time, within 0.05 s.
TEST(LiveSzene, IdPrefixOrClipGeometry) {
  struct Fall {
    const char* marker;
    std::optional<double> dauer;
    bool live;
  };
  // The expected range is cut at the recording's edges before comparing: time 10 would start at
  // -5, so 0 fits, while time 15.06 expects 0.06 and misses 0 by more than the tolerance. An end
  // of 102 needs a known end there; dateiEnde 102.03 supplies it although the given length is 500.
  // A NaN length must not make an odd clip end match.
  const Fall faelle[] = {
      {R"({"id":"live-1","time":50,"clipStart":0,"clipEnd":200})", std::nullopt, true},
      {R"({"id":"trk-9","time":50})", std::nullopt, true},
      {R"({"id":"xlive-1","time":50})", std::nullopt, false},
      {R"({"time":100,"clipStart":85,"clipEnd":105})", std::nullopt, true},
      {R"({"time":100,"clipStart":86,"clipEnd":105})", std::nullopt, false},
      {R"({"time":100,"clipStart":85.05,"clipEnd":104.95})", std::nullopt, true},   // exactly at the tolerance
      {R"({"time":100,"clipStart":85.06,"clipEnd":105})", std::nullopt, false},
      {R"({"time":100,"clipStart":85})", std::nullopt, false},                      // clipEnd absent
      {R"({"time":10,"clipStart":0,"clipEnd":15})", std::nullopt, true},             // cut off at the start
      {R"({"time":15.06,"clipStart":0,"clipEnd":20.06})", std::nullopt, false},
      {R"({"time":100,"clipStart":85,"clipEnd":102})", 102.0, true},                 // cut off at the end
      {R"({"time":100,"clipStart":85,"clipEnd":102})", std::nullopt, false},
      {R"({"time":100,"clipStart":85,"clipEnd":0.01})", std::nan(""), false},
      {R"({"time":100,"clipStart":85,"clipEnd":102,"dateiEnde":102.03})", 500.0, true},
  };
  for (const auto& fall : faelle) {
    EXPECT_EQ(ist_live_szene(marker(fall.marker), fall.dauer), fall.live) << fall.marker;
  }
}

// The goal moment ignores schluessel: live scenes take the time minus 3 s, others the clip end
// minus 2 s, but not before the clip start, so a clip of 100-101 gives 100 and not 99. The key
// moment prefers schluessel, held within the clip, so 200 becomes 105. Without it, the key moment
// equals the goal moment except in the last row, where the marker's time 55 is used.
TEST(Tore, GoalMomentAndKeyMoment) {
  struct Fall {
    const char* marker;
    double tor;
    double moment;
    double sicherheit;
    const char* quelle;
  };
  const Fall faelle[] = {
      {R"({"type":"tor","time":105,"clipStart":100,"clipEnd":115})", 113, 113, 0.75, "tafel"},
      {R"({"type":"tor","time":100,"clipStart":100,"clipEnd":101})", 100, 100, 0.75, "tafel"},
      {R"({"id":"live-3","type":"tor","time":130,"clipStart":115,"clipEnd":135})", 127, 127, 0.6, "tafel_live"},
      {R"({"type":"tor","time":100,"clipStart":85,"clipEnd":105})", 97, 97, 0.6, "tafel_live"},
      {R"({"type":"tor","time":100,"clipStart":85,"clipEnd":105,"schluessel":90})", 97, 90, 1.0, "schluessel"},
      {R"({"type":"chance","time":100,"clipStart":85,"clipEnd":105,"schluessel":200})", 97, 105, 1.0, "schluessel"},
      {R"({"type":"chance","time":100,"clipStart":85,"clipEnd":105})", 97, 97, 0.5, "live"},
      {R"({"type":"chance","time":50,"clipStart":50,"clipEnd":60})", 58, 58, 0.5, "pc"},
      {R"({"type":"chance","time":60,"clipStart":50,"clipEnd":60})", 58, 58, 0.5, "einstieg"},
      {R"({"type":"chance","time":52,"clipStart":50,"clipEnd":60})", 58, 58, 0.5, "gezogen"},
      {R"({"type":"chance","time":55,"clipStart":50,"clipEnd":60})", 58, 55, 0.5, "alt"},
  };
  for (const auto& fall : faelle) {
    // Adds the marker text to a failure of any check below, since the checks themselves do not
    // name the case.
    SCOPED_TRACE(fall.marker);
    const Marker m = marker(fall.marker);
    // The goal moment is also computed for scenes that are not goals, because the key moment
    // builds on it.
    EXPECT_DOUBLE_EQ(tor_anker(m, std::nullopt), fall.tor);
    const Schluesselmoment moment = schluesselmoment(m, std::nullopt);
    EXPECT_DOUBLE_EQ(moment.t_s(), fall.moment);
    EXPECT_DOUBLE_EQ(moment.sicherheit, fall.sicherheit);
    EXPECT_EQ(moment.quelle, fall.quelle);
  }
}

// The second goal differs only in its group and is dropped as a copy. The excluded one still
// counts: leaving a scene out of the film does not change the match score. The "eigen" goal stays
// in the list, which makes three, but adds to neither side.
TEST(Tore, CopiedGoalCountsOnceAndOnlyHomeAndAwayScore) {
  const auto markers = liste(R"([
    {"type":"tor","team":"home","time":20,"clipStart":12,"clipEnd":22,"groupId":"a"},
    {"type":"tor","team":"home","time":20,"clipStart":12,"clipEnd":22,"groupId":"b"},
    {"type":"tor","team":"away","time":40,"clipStart":32,"clipEnd":42,"excluded":true},
    {"type":"tor","team":"eigen","time":50,"clipStart":42,"clipEnd":52},
    {"type":"chance","team":"home","time":55}
  ])");
  const auto tore = _tor_markers(markers, std::nullopt);
  ASSERT_EQ(tore.size(), 3u);
  EXPECT_DOUBLE_EQ(tore[0].zeit(), 20.0);
  EXPECT_DOUBLE_EQ(tore[1].zeit(), 40.0);
  EXPECT_EQ(compute_score_at(tore, 19.999), (Spielstand{0, 0}));
  // The goal already counts at its own moment; 1 ms earlier it does not.
  EXPECT_EQ(compute_score_at(tore, 20.0), (Spielstand{1, 0}));
  EXPECT_EQ(compute_score_at(tore, 1000.0), (Spielstand{1, 1}));
}

// Intervals run from the segment's start, so the goal at 20 in segment 10-60 changes the score at
// 10. The away goal at 5 is already in the opening 0:1. Two goals at 40 make one change to 2:2,
// without an empty interval between them.
TEST(Tore, ScoreIntervalsChangeExactlyAtTheGoalMoment) {
  const auto tore = _tor_markers(liste(R"([
    {"type":"tor","team":"home","time":20,"clipStart":12,"clipEnd":22},
    {"type":"tor","team":"away","time":40,"clipStart":32,"clipEnd":42},
    {"type":"tor","team":"home","time":40,"clipStart":32,"clipEnd":42},
    {"type":"tor","team":"away","time":5,"clipStart":0,"clipEnd":7},
    {"type":"tor","team":"away","time":60,"clipStart":52,"clipEnd":62}
  ])"), std::nullopt);
  EXPECT_EQ(_score_intervals(tore, 10, 60),
            (std::vector<ScoreIntervall>{{0, 10, 0, 1}, {10, 30, 1, 1}, {30, 50, 2, 2}}));
  // the goal at the segment's end belongs to the next segment; one in the first instant to this one
  EXPECT_EQ(_score_intervals(tore, 20, 25), (std::vector<ScoreIntervall>{{0, 5, 1, 1}}));
  // A segment without length gives no interval, not one of zero length.
  EXPECT_EQ(_score_intervals({}, 3, 3), std::vector<ScoreIntervall>{});
}

// A lead of 2:1 becomes three extra goals, home first, far before any position in the file. They
// therefore go into the opening score and cause no change inside a segment: 0-20 shows 2:1, and
// the file's own goal then makes it 2:2.
TEST(Tore, GoalsOfEarlierFilesComeFirstAndNeverSplitASegment) {
  const auto tore = _tor_markers(liste(R"([{"type":"tor","team":"away","time":20,"clipStart":12,"clipEnd":22}])"),
                                 std::nullopt);
  const auto mit = _mit_vorstand(tore, ImSpiel{2, 1, 1});
  ASSERT_EQ(mit.size(), 4u);
  EXPECT_EQ(mit[0].team, "home");
  EXPECT_EQ(mit[2].team, "away");
  EXPECT_DOUBLE_EQ(mit[0].zeit(), -1000000000.0);
  EXPECT_EQ(_score_intervals(mit, 0, 60), (std::vector<ScoreIntervall>{{0, 20, 2, 1}, {20, 60, 2, 2}}));
  // Without an earlier file the list keeps its single goal.
  EXPECT_EQ(_mit_vorstand(tore, std::nullopt).size(), 1u);
}

}  // namespace
}  // namespace fieldreel::szenen
