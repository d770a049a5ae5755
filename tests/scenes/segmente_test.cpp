/*
 * Checks how marker JSON turns into the time ranges of a highlight film. JSON text becomes Marker
 * values through marker_liste or marker_aus_json, and these then go through copy removal, the
 * choice of types or scenes, or the merging of clip ranges. The choosing functions return a list
 * with excluded flags set, and get_highlight_segments leaves flagged markers out, so the flag
 * links the two steps.
 */
#include "scenes/segmente.hpp"

#include <gtest/gtest.h>

namespace fieldreel::szenen {
namespace {

using nlohmann::json;

std::vector<Marker> liste(const char* text) { return marker_liste(json::parse(text)); }

// A value of the wrong JSON kind is not converted: the text "3" does not become 3.0, nor true a
// time of 1. A null groupId falls back to "allgemein". Unknown keys such as extra survive reading
// and writing, and list entries that are not objects are dropped.
TEST(Marker, ReadsValuesOfTheWrongKindAsAbsent) {
  const auto m = marker_aus_json(json::parse(
      R"({"id":7,"type":"tor","time":true,"clipStart":"3","clipEnd":12.0,"excluded":"ja","groupId":null,"extra":{"a":1}})"));
  EXPECT_FALSE(m.id);
  EXPECT_FALSE(m.time);
  EXPECT_FALSE(m.clip_start);
  EXPECT_EQ(m.clip_end, 12.0);
  EXPECT_FALSE(m.excluded);
  EXPECT_EQ(m.gruppe(), "allgemein");
  EXPECT_EQ(marker_als_json(m)["extra"], json({{"a", 1}}));
  EXPECT_EQ(marker_liste(json::parse(R"([1, "x", {"type":"tor"}])")).size(), 1u);
}

// A missing clipEnd becomes the raw time plus 10, and only the start is held at 0. Time -1
// therefore gives 0 to 9, not 0 to 10.
TEST(Marker, ClipRange) {
  struct Fall {
    const char* marker;
    Segment erwartet;
  };
  const Fall faelle[] = {
      {R"({"time":3.0})", {3.0, 13.0}},
      {R"({"time":-1})", {0.0, 9.0}},
      {R"({"time":50,"clipStart":40,"clipEnd":55})", {40.0, 55.0}},
      {R"({"time":50,"clipStart":-4})", {0.0, 60.0}},
      {R"({})", {0.0, 10.0}},
  };
  for (const auto& fall : faelle) {
    EXPECT_EQ(get_marker_clip_range(marker_aus_json(json::parse(fall.marker))), fall.erwartet) << fall.marker;
  }
}

// The input is out of order on purpose. Sorted, 10-20 swallows 12-18 and joins 20-25 at the shared
// edge, while 30-40 stays apart. No group and an empty group both mean "allgemein", not all
// groups, so 60-70 is missing there.
TEST(Segmente, MergeTouchingAndOverlappingScenesOfOneGroup) {
  const auto markers = liste(R"([
    {"type":"chance","time":30,"clipStart":30,"clipEnd":40},
    {"type":"tor","time":10,"clipStart":10,"clipEnd":20},
    {"type":"aktion","time":20,"clipStart":20,"clipEnd":25},
    {"type":"custom","time":12,"clipStart":12,"clipEnd":18},
    {"type":"tor","time":60,"clipStart":60,"clipEnd":70,"groupId":"andere"},
    {"type":"tor","time":80,"clipStart":80,"clipEnd":90,"excluded":true},
    {"type":"anpfiff","time":95},
    {"type":"ecke","time":100}
  ])");
  const std::vector<Segment> erwartet{{10, 25}, {30, 40}};
  for (const std::optional<std::string>& gruppe :
       {std::optional<std::string>(), std::optional<std::string>(""), std::optional<std::string>("allgemein")}) {
    EXPECT_EQ(get_highlight_segments(markers, gruppe), erwartet);
  }
  EXPECT_EQ(get_highlight_segments(markers, "andere"), (std::vector<Segment>{{60, 70}}));
  EXPECT_TRUE(get_highlight_segments(markers, "leer").empty());
}

TEST(Segmente, CopyRemovalKeepsTheFirstOfEachSet) {
  const auto markers = liste(R"([
    {"id":"a","type":"tor","team":"home","time":100.001,"groupId":"g1"},
    {"id":"b","type":"tor","team":"home","time":100.004,"groupId":"g2"},
    {"id":"c","type":"tor","team":"away","time":100.0},
    {"id":"d","type":"custom","customTypeName":"Ecke","time":5},
    {"id":"e","type":"custom","customTypeName":"Freistoss","time":5},
    {"id":"f","type":"anpfiff"},
    {"id":"g","type":"anpfiff","time":0},
    {"id":"h","type":"tor","team":"home","time":100.006}
  ])");
  std::vector<std::string> ids;
  // Dereferencing the id is valid because each marker above has one.
  for (const auto& m : ohne_kopien(markers)) ids.push_back(*m.id);
  EXPECT_EQ(ids, (std::vector<std::string>{"a", "c", "d", "e", "f", "h"}));
}

// No choice leaves the flags as they are, while a given choice flags the highlight scenes outside
// it. Kick-offs stay unflagged even when not chosen, and a scene without an id cannot be picked by
// id.
TEST(Segmente, TypeFilterAndSceneSelectionExcludeOnlyHighlightScenes) {
  const auto markers = liste(R"([
    {"id":"t","type":"tor","team":"home","time":10},
    {"id":"c","type":"chance","time":20},
    {"id":"a","type":"aktion","time":30},
    {"id":"u","type":"custom","time":40},
    {"type":"chance","time":50},
    {"id":"k","type":"anpfiff","time":0}
  ])");
  auto ausgeschlossen = [](const std::vector<Marker>& ms) {
    std::string text;
    for (const auto& m : ms) text += m.excluded ? "x" : "-";
    return text;
  };
  EXPECT_EQ(ausgeschlossen(typen_anwenden(markers, std::nullopt)), "------");
  EXPECT_EQ(ausgeschlossen(typen_anwenden(markers, std::vector<std::string>{"tor"})), "-xxxx-");
  EXPECT_EQ(ausgeschlossen(typen_anwenden(markers, std::vector<std::string>{"anpfiff"})), "xxxxx-");
  EXPECT_EQ(ausgeschlossen(szenen_anwenden(markers, std::vector<std::string>{"c", "k"})), "x-xxx-");
  EXPECT_EQ(ausgeschlossen(szenen_anwenden(markers, std::nullopt)), "------");
  // An empty list is a choice of nothing and differs from nullopt: the goal becomes excluded.
  EXPECT_EQ(marker_als_json(typen_anwenden(markers, std::vector<std::string>{})[0])["excluded"], true);

  // The same difference on reading: null gives no list, but a bare text gives an empty one.
  EXPECT_FALSE(text_liste(json()).has_value());
  EXPECT_EQ(text_liste(json::parse(R"(["tor", 3, "chance"])")), (std::vector<std::string>{"tor", "chance"}));
  EXPECT_EQ(text_liste(json("tor")), std::vector<std::string>{});
}

}  // namespace
}  // namespace fieldreel::szenen
