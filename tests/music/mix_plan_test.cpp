/*
 * Checks that a plan read from JSON gives the mix usable values, however broken the JSON is, and
 * that the planner's own plan object means the same as its JSON form. Broken plans run through the
 * whole chain: reading, moving the events into output time, building the filter graph and
 * computing the curves. The planner cases go through mix_plan and mix_plan_aus_json side by side
 * and are compared field by field.
 */
#include <gtest/gtest.h>

#include "music/abschluss.hpp"
#include "music/ereignisse_ausgabe.hpp"
#include "music/kurven.hpp"
#include "music/mix_plan.hpp"
#include "music/planer.hpp"
#include "plan_hilfe.hpp"
#include "scenes/szenen_fehler.hpp"
#include "scenes/szenen_lesen.hpp"

namespace fieldreel::musik {
namespace {

using nlohmann::json;

// Section i starts at 20 * i s in the source and lasts 25 frames, which is 1 s at 25 fps. With t0
// = i the sections follow each other without a gap in the output.
json abschnitte(int anzahl) {
  json liste = json::array();
  for (int i = 0; i < anzahl; ++i) liste.push_back({{"i", i}, {"S", 20.0 * i}, {"n_bilder", 25}, {"t0", 1.0 * i}});
  return liste;
}

// Broken plans never crash the mix: each gives silent music, a refused curve
// with a clear text, or windows of the sections that are sound.
TEST(MixPlan, KaputtePlaeneGebenEinenKlarenWeg) {
  struct Fall {
    const char* grund;
    json plan;
    bool kurven_ok;
    bool musik_still;
  };
  // kurven_ok false means that the curves must be refused. musik_still is looked at only when they
  // are computed, and false there makes no claim about the music.
  const Fall faelle[] = {
      {"not an object", json::array({1, 2}), true, true},
      {"booleans for numbers", {{"gueltig", true}, {"fps", true}, {"video_dauer", false}, {"abschnitte", abschnitte(2)}},
       true, false},
      {"gueltig as a text", {{"gueltig", "true"}, {"video_dauer", 20}}, true, true},
      {"a length of 1e300", {{"gueltig", true}, {"video_dauer", 1e300}, {"abschnitte", abschnitte(1)}}, false, false},
      {"a negative length", {{"gueltig", true}, {"video_dauer", -5}}, true, true},
      {"sections without S or with broken n_bilder",
       {{"gueltig", true},
        {"abschnitte", {{{"n_bilder", 25}}, {{"S", 1}, {"n_bilder", 0.5}}, {{"S", 1}, {"n_bilder", -3}}, {{"S", 2}, {"n_bilder", 50}}}}},
       true, false},
      {"5,000 sections", {{"gueltig", true}, {"fps", 25}, {"abschnitte", abschnitte(5000)}}, true, false},
  };
  // Ducking is on so that the windows have an effect on the music curve as well.
  const auto e = mix_einstellungen({{"ducking", "stark"}});
  for (const auto& fall : faelle) {
    const auto plan = mix_plan_aus_json(fall.plan);
    std::vector<Ereignis> ereignisse;
    // Events alternate between marker (even i) and level (odd i) and are spaced 20 s apart like
    // the sections, so event i belongs near section i.
    for (int i = 0; i < 50; ++i) {
      Ereignis x;
      x.art = i % 2 ? EreignisArt::pegel : EreignisArt::marker;
      x.von = 20.0 * i + 2;
      x.bis = 20.0 * i + 3;
      x.staerke = 0.5;
      ereignisse.push_back(x);
    }
    const auto fenster = ereignisse_ausgabe(ereignisse, plan, e);
    for (const auto& f : fenster) EXPECT_LE(f.von, f.bis) << fall.grund;
    // The filter graph must come out for the refused plans too, so this check stands before the
    // branch on kurven_ok.
    EXPECT_FALSE(filtergraph(plan, Pegel{}, e).empty()) << fall.grund;
    if (!fall.kurven_ok) {
      // A length of 1e300 s cannot be sampled. It has to end in the project's own error type, not
      // in a failed allocation.
      EXPECT_THROW(kurven(plan, fenster, e), szenen::SzenenFehler) << fall.grund;
      continue;
    }
    const auto k = kurven(plan, fenster, e);
    // The expected size comes from the length the plan reports, so it also fits plans whose own
    // length was unusable.
    EXPECT_EQ(k.musik.size(), kurven_proben(plan.laenge_s(), e.rate)) << fall.grund;
    if (fall.musik_still) {
      EXPECT_TRUE(std::all_of(k.musik.begin(), k.musik.end(), [](float v) { return v == 0.0f; })) << fall.grund;
    }
  }
}

TEST(MixPlan, LiestDieWerteDesPlans) {
  const auto plan = mix_plan_aus_json({{"gueltig", true},
                                       {"fps", 25},
                                       {"abschnitte", {{{"i", 4}, {"S", 10.0}, {"n_bilder", 50}}, {{"i", 7}, {"S", 30.0}, {"n_bilder", 25}}}},
                                       {"m0", 1.5},
                                       {"einsatz", 0},
                                       {"musik_ende", 2.5},
                                       {"ausklang", "blende"},
                                       {"ausblenden", 1.0},
                                       {"anker", {{"t_ausgabe", 1.2}}}});
  EXPECT_TRUE(plan.gueltig);
  // 50 + 25 frames are 75, which is 3.0 s at 25 fps; the second section therefore starts at 50 /
  // 25 = 2.0 s.
  EXPECT_DOUBLE_EQ(plan.laenge_s(), 3.0) << "without video_dauer the sum of the sections";
  EXPECT_EQ(plan.ausgabe_starts(), (std::vector<double>{0.0, 2.0}));
  // The i of a section is kept as given and is not its place in the list: the second entry carries
  // 7.
  EXPECT_EQ(plan.abschnitte[1].i, 7);
  EXPECT_EQ(plan.anker_t_ausgabe, 1.2);
  EXPECT_EQ(plan.ausklang, "blende");
}

// The planner's plan reaches the mix directly; it must say exactly what the
// same plan says once written as JSON and read back, value for value.
TEST(MixPlan, DerPlanDesPlanersGiltWieSeinJson) {
  json analyse = test::analyse({.dauer_s = 60});
  // The highlight at 30 s gives the planner a point in the music on which it can place the goal.
  analyse["hoehepunkte"].push_back({{"t", 30.0}, {"staerke", 0.8}});
  const json tor = json::array({test::moment("t", "tor", 15, 4)});
  struct Fall {
    const char* grund;
    json szenen;
    json einstellungen;
    bool gueltig;
  };
  // Valid and invalid plans are both compared. At 25 fps the 6000 frames are 240 s, against 60 s
  // of music, so that plan must come out invalid.
  const Fall faelle[] = {
      {"one goal anchored on the highlight", test::szenen(25, {{0, 500, tor}}), {{"ziel", "aus"}}, true},
      {"three sections cut on the beat",
       test::szenen(25, {{30, 180}, {300, 520, tor}, {700, 790}}), {{"ziel", "takt"}}, true},
      {"one short section", test::szenen(25, {{100, 120}}), nullptr, true},
      {"far longer than the music", test::szenen(25, {{0, 6000, tor}}), nullptr, false},
      {"no sections", test::szenen(25, {}), nullptr, false},
  };
  for (const Fall& fall : faelle) {
    const MusikPlan geplant = plane(szenen::szenen_aus_json(fall.szenen), analyse, fall.einstellungen, nullptr);
    const MixPlan direkt = mix_plan(geplant);
    const MixPlan gelesen = mix_plan_aus_json(geplant.als_json());
    // Confirms first that the case is of the intended kind; otherwise two invalid plans could
    // agree and the valid path would go untested.
    ASSERT_EQ(geplant.gueltig(), fall.gueltig) << fall.grund;
    EXPECT_EQ(direkt.gueltig, gelesen.gueltig) << fall.grund;
    EXPECT_EQ(direkt.fps, gelesen.fps) << fall.grund;
    // This has to stop the test on a mismatch, because the loop below uses one index for both
    // lists.
    ASSERT_EQ(direkt.abschnitte.size(), gelesen.abschnitte.size()) << fall.grund;
    for (std::size_t n = 0; n < direkt.abschnitte.size(); ++n) {
      EXPECT_EQ(direkt.abschnitte[n].i, gelesen.abschnitte[n].i) << fall.grund << ", section " << n;
      // Times are compared without a tolerance. If als_json rounds a value, mix_plan has to arrive
      // at the very same number.
      EXPECT_EQ(direkt.abschnitte[n].S, gelesen.abschnitte[n].S) << fall.grund << ", section " << n;
      EXPECT_EQ(direkt.abschnitte[n].n_bilder, gelesen.abschnitte[n].n_bilder) << fall.grund << ", section " << n;
      EXPECT_EQ(direkt.abschnitte[n].t0, gelesen.abschnitte[n].t0) << fall.grund << ", section " << n;
    }
    EXPECT_EQ(direkt.video_dauer, gelesen.video_dauer) << fall.grund;
    EXPECT_EQ(direkt.m0, gelesen.m0) << fall.grund;
    EXPECT_EQ(direkt.einsatz, gelesen.einsatz) << fall.grund;
    EXPECT_EQ(direkt.musik_ende, gelesen.musik_ende) << fall.grund;
    EXPECT_EQ(direkt.einblenden, gelesen.einblenden) << fall.grund;
    EXPECT_EQ(direkt.ausblenden, gelesen.ausblenden) << fall.grund;
    EXPECT_EQ(direkt.ausklang, gelesen.ausklang) << fall.grund;
    // Both sides may be empty: a plan without an anchor must lack it on both ways, not turn it
    // into 0.
    EXPECT_EQ(direkt.anker_t_ausgabe, gelesen.anker_t_ausgabe) << fall.grund;
    EXPECT_EQ(direkt.ausgabe_starts(), gelesen.ausgabe_starts()) << fall.grund;
  }
}

}  // namespace
}  // namespace fieldreel::musik
