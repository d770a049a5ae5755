/*
 * Checks the reader that turns stored scene JSON back into a SzenenObjekt. One test writes a
 * planned object and reads it back; the others start from a small valid object and alter single
 * places. Seconds in the JSON have to land on the same frames as before, since the frames are what
 * the sections are compared by. Doubtful moments are tolerated, but damage to the format, the
 * frame rate or the sections throws a SzenenFehler.
 */
#include "scenes/szenen_lesen.hpp"

#include <gtest/gtest.h>

#include "scenes/szenen_fehler.hpp"

namespace fieldreel::szenen {
namespace {

using nlohmann::json;

// The sections touch: 10.0 s × 25 is frame 250, and 250 frames later section 0 ends at 500, where
// section 1 begins at 20.0 s. Tests that move a start rely on this edge. The kick-offs are out of
// order on purpose.
json gueltig() {
  return json::parse(R"({"format":"fieldreel-szenen","version":1,
    "quelle":{"datei":"spiel.mp4","fps":25,"dauer":600.0,"hat_ton":true},"gruppe_id":"allgemein",
    "abschnitte":[{"i":0,"S":10.0,"E":20.0,"n_bilder":250,"marker_ids":["a"],"momente":[
        {"marker_id":"a","art":"tor","t":18.0,"rang":4,"sicherheit":0.75,"quelle":"tafel","team":"home"}]},
      {"i":1,"S":20.0,"E":24.0,"n_bilder":100,"marker_ids":[],"momente":[],"fest":true,"sponsor":{"name":"X"}}],
    "anpfiffe":[300.0,0.0],"video_dauer_aus":14.0})");
}

// The rate passes through JSON as a plain number, about 29.97003, and has to come back as exactly
// 30000/1001. With a nearby fraction the frames could drift in a long recording.
TEST(SzenenLesen, AWrittenObjectReadsBackToTheSameObject) {
  const std::vector<Marker> markers = marker_liste(json::parse(
      R"([{"id":"a","type":"tor","time":20,"team":"home"},{"id":"b","type":"chance","time":40,"clipStart":38},
          {"id":"k","type":"anpfiff","time":12.5}])"));
  const SzenenObjekt objekt = abschnitte_aus_markern(markers, std::nullopt, Bruch(30000, 1001), 3600.0, true, "s.mp4");
  const SzenenObjekt gelesen = szenen_aus_json(objekt.als_json());
  EXPECT_EQ(gelesen.fps, Bruch(30000, 1001));
  EXPECT_EQ(gelesen.als_json(), objekt.als_json());
  // Stops the test on a different count, because the loop indexes both lists with the same i.
  ASSERT_EQ(gelesen.abschnitte.size(), objekt.abschnitte.size());
  for (std::size_t i = 0; i < objekt.abschnitte.size(); ++i) {
    // Frame numbers are compared on their own, since the JSON holds seconds and a frame count and
    // the reader has to work the frames out again.
    EXPECT_EQ(gelesen.abschnitte[i].s_bild, objekt.abschnitte[i].s_bild);
    EXPECT_EQ(gelesen.abschnitte[i].e_bild, objekt.abschnitte[i].e_bild);
  }
}

TEST(SzenenLesen, ReadsFramesFixedSectionsExtraKeysAndSortedKickOffs) {
  const SzenenObjekt s = szenen_aus_json(gueltig());
  ASSERT_EQ(s.abschnitte.size(), 2u);
  EXPECT_EQ(s.abschnitte[0].s_bild, 250);
  EXPECT_EQ(s.abschnitte[0].e_bild, 500);
  ASSERT_EQ(s.abschnitte[0].momente.size(), 1u);
  EXPECT_EQ(s.abschnitte[0].momente[0].t, Bruch(18));
  EXPECT_EQ(s.abschnitte[0].momente[0].team, "home");
  EXPECT_TRUE(s.abschnitte[1].fest);
  // Section keys the reader does not know are kept in zusatz, so they are not lost when the object
  // is written again.
  EXPECT_EQ(s.abschnitte[1].zusatz, (json{{"sponsor", {{"name", "X"}}}}));
  EXPECT_EQ(s.anpfiffe, (std::vector<double>{0.0, 300.0}));
  EXPECT_EQ(s.dauer, 600.0);
}

// A moment needs a numeric t: "12" and true are both refused, which leaves z. A wrong rang or
// sicherheit costs only that value, not the moment.
TEST(SzenenLesen, MomentsWithoutTimeAreLeftOutAndOddFieldsReadAsZero) {
  json j = gueltig();
  j["abschnitte"][0]["momente"] = json::parse(
      R"([{"marker_id":"x","t":"12"},{"marker_id":"y","t":true},{"marker_id":"z","t":12.5,"rang":"4","sicherheit":true}])");
  // This moment has a numeric time inside section 1 (20 to 24 s), so it can only be missing
  // because the section is fixed.
  j["abschnitte"][1]["momente"] = json::parse(R"([{"marker_id":"f","t":21,"rang":4}])");
  const SzenenObjekt s = szenen_aus_json(j);
  ASSERT_EQ(s.abschnitte[0].momente.size(), 1u);
  EXPECT_EQ(s.abschnitte[0].momente[0].marker_id, "z");
  EXPECT_EQ(s.abschnitte[0].momente[0].rang, 0);
  EXPECT_EQ(s.abschnitte[0].momente[0].sicherheit, 0.0);
  EXPECT_TRUE(s.abschnitte[1].momente.empty()) << "a fixed section keeps no moments";
}

TEST(SzenenLesen, ABrokenObjectFailsWithThePlannersText) {
  // Builds a fresh valid object and overwrites the value at a JSON pointer, so each case has a
  // single defect and cannot affect the next. Passing nullptr stores a JSON null; the key itself
  // stays.
  const auto geaendert = [](const char* zeiger, json wert) {
    json j = gueltig();
    j[json::json_pointer(zeiger)] = std::move(wert);
    return j;
  };
  struct Fall {
    const char* grund;
    json objekt;
    const char* text;
  };
  // The message depends on the kind of defect, and the version text repeats the value as JSON.
  // true is refused as a number throughout, and 1e300 is numeric but far outside any frame range.
  // For the overlap, 19.96 s × 25 = 499 lies one frame before the end of section 0 at 500; a start
  // at 2.0 s gives frame 50 and the same text.
  const std::vector<Fall> faelle = {
      {"no object", json::array(), "Kein Szenen-Objekt (format fieldreel-szenen)."},
      {"other format", geaendert("/format", "fieldreel-musik-plan"), "Kein Szenen-Objekt (format fieldreel-szenen)."},
      {"sections no list", geaendert("/abschnitte", 5), "Kein Szenen-Objekt (format fieldreel-szenen)."},
      {"version 2", geaendert("/version", 2), "Szenen-Version 2 wird nicht unterstuetzt."},
      {"version true", geaendert("/version", true), "Szenen-Version true wird nicht unterstuetzt."},
      {"version missing", geaendert("/version", nullptr), "Szenen-Version null wird nicht unterstuetzt."},
      {"fps 0", geaendert("/quelle/fps", 0), "Szenen ohne gueltige fps."},
      {"fps as text", geaendert("/quelle/fps", "25"), "Szenen ohne gueltige fps."},
      {"fps true", geaendert("/quelle/fps", true), "Szenen ohne gueltige fps."},
      {"fps 1e300", geaendert("/quelle/fps", 1e300), "Szenen ohne gueltige fps."},
      {"S missing", geaendert("/abschnitte/0/S", nullptr), "Abschnitt ohne gueltiges S/n_bilder."},
      {"S true", geaendert("/abschnitte/0/S", true), "Abschnitt ohne gueltiges S/n_bilder."},
      {"S 1e300", geaendert("/abschnitte/0/S", 1e300), "Abschnitt ohne gueltiges S/n_bilder."},
      {"S negative", geaendert("/abschnitte/0/S", -1), "Abschnitt ohne gueltiges S/n_bilder."},
      {"n_bilder 0", geaendert("/abschnitte/0/n_bilder", 0), "Abschnitt ohne gueltiges S/n_bilder."},
      {"n_bilder 2.5", geaendert("/abschnitte/0/n_bilder", 2.5), "Abschnitt ohne gueltiges S/n_bilder."},
      {"n_bilder 1e300", geaendert("/abschnitte/0/n_bilder", 1e300), "Abschnitt ohne gueltiges S/n_bilder."},
      {"a section that is a number", geaendert("/abschnitte/1", 3), "Abschnitt ohne gueltiges S/n_bilder."},
      {"overlap", geaendert("/abschnitte/1/S", 19.96), "Abschnitte ueberlappen oder sind nicht sortiert."},
      {"unsorted", geaendert("/abschnitte/1/S", 2.0), "Abschnitte ueberlappen oder sind nicht sortiert."},
  };
  for (const auto& fall : faelle) {
    try {
      szenen_aus_json(fall.objekt);
      // Reached only if the reader accepts the object. It records the case by name and lets the
      // loop go on.
      ADD_FAILURE() << fall.grund;
    } catch (const SzenenFehler& f) {
      // Compares characters, because what() returns a pointer. The code is the same for all these
      // cases; only the text tells them apart.
      EXPECT_STREQ(f.what(), fall.text) << fall.grund;
      EXPECT_EQ(f.code(), "szenen_ungueltig") << fall.grund;
    }
  }
}

}  // namespace
}  // namespace fieldreel::szenen
