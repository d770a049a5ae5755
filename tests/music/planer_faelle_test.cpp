// The planner's behaviour case by case: each case states a scenes object, an
// analysis and settings, and the part of the plan that matters for its reason.

#include <gtest/gtest.h>

#include "music/planer.hpp"
#include "plan_hilfe.hpp"
#include "plan_pruefung.hpp"
#include "scenes/szenen_fehler.hpp"
#include "scenes/szenen_lesen.hpp"

namespace fieldreel::musik {
namespace {

using nlohmann::json;
using test::moment;
using test::Szene;

json mit(json basis, const json& aenderung) {
  // A null in the patch deletes its key, which is how a case below gets an analysis without lra.
  // Arrays such as beats are replaced as a whole, not merged element by element.
  basis.merge_patch(aenderung);
  return basis;
}

json mit_hoehepunkt(json analyse, double t_s, double staerke = 1.0) {
  analyse["hoehepunkte"].push_back({{"t", t_s}, {"staerke", staerke}});
  return analyse;
}

// Two adjacent sections of 10 s each at 25 fps, [0, 250) and [250, 500).
json angrenzend(json momente_0, json momente_1) {
  // Frame 250 is the exclusive end of the first section and the first frame of the second, so
  // neither can grow at this border without running into the other.
  return test::szenen(25, {{0, 250, std::move(momente_0)}, {250, 500, std::move(momente_1)}});
}

const json EIN_TOR = json::array({moment("t", "tor", 15, 4)});

// erwartet holds just the keys a case is about; the rest of the plan is not compared. ereignisse
// defaults to an empty list and is set only by the last three cases.
struct Fall {
  const char* grund;
  json szenen;
  json analyse;
  json einstellungen;
  json erwartet;
  json ereignisse = json::array();
};

// By default the test analysis has a beat every 0.5 s and a downbeat every 2 s, which the numbers
// below rely on. An anchored plan starts the music at m0 = highlight time minus the moment's
// output time: with the goal at 15 s and the highlight at 30 s, m0 is 15.0. That lies between the
// downbeats 14 and 16, and the case expects a fade-in of 0.8, whereas the plans with m0 = 10.0, on
// a downbeat, expect none.
TEST(Planer, CasesOfThePlanner) {
  // In the 60-s cases with hand-made beats, cutting into a section costs twice as much per second
  // as lengthening it. For an end at 20 s, beat 20.08 costs 0.08 and beat 19.96 costs 2 * 0.04 =
  // 0.08, and the tie goes to lengthening. With 20.09 the longer way costs 0.09, so the end moves
  // back by one frame, -40 ms.
  const json raster = test::analyse({.dauer_s = 60});
  // The 120-s cases place the highlight so that the start just misses a downbeat. 41.48 - 1.6 and
  // 42.88 - 3 both give m0 = 39.88, which is 0.12 s (3 frames) before the downbeat 40.0. Trimming
  // the start by that much is refused when the moment is 1.6 s in, since 0.1 s is the limit there,
  // and accepted at 3 s. 45.32 - 5 gives 40.32, so the start would have to go 8 frames back to
  // 9.68 s, which a kick-off at 9.8 s prevents.
  const json lang = test::analyse({.dauer_s = 120});
  // Coverage is the music's playing time over the video's. The 18-s track stops at its last
  // downbeat, 16 s, and covers 16/20 = 0.8; the missing 0.2 is the plan's cost. 11.998/20 is
  // 0.5999 and is reported as 0.599, rounded down so that a refused plan does not show the
  // accepted 0.6. The value grows with the strengths of moment and highlight, 2 * 0.1 * 1.0 = 0.2
  // for the goal and 2 * 0.7 * 1.0 = 1.4 for the chance, yet the goal is chosen.
  const std::vector<Fall> faelle = {
      {"no sections",
       test::szenen(25, {}),
       raster,
       nullptr,
       {{"gueltig", false}, {"grund", "keine_abschnitte"}, {"ausrichtung", "aus"}, {"m0", nullptr}}},
      {"an analysis without lra is invalid and keeps the sections",
       test::szenen(25, {{100, 600, EIN_TOR}}),
       mit(raster, {{"lra", nullptr}}),
       nullptr,
       {{"gueltig", false},
        {"grund", "analyse_ungueltig"},
        {"abschnitte", json::array({{{"i", 0},
                                     {"S", 4.0},
                                     {"E", 24.0},
                                     {"n_bilder", 500},
                                     {"t0", 0.0},
                                     {"S_trainer", 4.0},
                                     {"E_trainer", 24.0},
                                     {"verschoben_ms", {0, 0}}}})},
        {"schnitte", json::array()},
        {"treffer", {{"downbeat", 0}, {"beat", 0}, {"keins", 0}}},
        {"abdeckung", 0.0},
        {"anker", nullptr},
        {"kosten", nullptr},
        {"wert", nullptr},
        {"ausklang", nullptr}}},
      {"ziel aus moves nothing yet anchors the goal on the highlight",
       test::szenen(25, {{0, 500, EIN_TOR}}),
       mit_hoehepunkt(raster, 30.0, 0.8),
       {{"ziel", "aus"}},
       {{"gueltig", true},
        {"ausrichtung", "aus"},
        {"m0", 15.0},
        {"abschnitte", {{{"verschoben_ms", {0, 0}}}}},
        {"anker", {{"art", "tor"}, {"t_ausgabe", 15.0}, {"t_musik", 30.0}, {"abweichung_ms", 0}, {"staerke", 0.8}}},
        {"einblenden", 0.8},
        {"wert", 1.6}}},
      {"a 0.8-s section is lengthened to a beat, never shortened to the nearer one",
       test::szenen(25, {{100, 120}}),
       test::analyse({.dauer_s = 60, .erster_beat_s = 0.25}),
       nullptr,
       {{"gueltig", true}, {"m0", 0.25}, {"abschnitte", {{{"verschoben_ms", {0, 200}}}}}}},
      {"a moment 1.6 s after the start lets the start lose at most 0.1 s",
       test::szenen(25, {{250, 750, json::array({moment("t", "tor", 11.6, 4)})}}),
       mit_hoehepunkt(lang, 41.48),
       {{"verlaengern_max", 0}, {"kuerzen_max", 0.15}},
       {{"gueltig", true}, {"abschnitte", {{{"verschoben_ms", {0, 0}}}}}}},
      {"a moment 3 s after the start lets the downbeat 0.12 s later take the start",
       test::szenen(25, {{250, 750, json::array({moment("t", "tor", 13.0, 4)})}}),
       mit_hoehepunkt(lang, 42.88),
       {{"verlaengern_max", 0}, {"kuerzen_max", 0.15}},
       {{"gueltig", true}, {"m0", 40.0}, {"abschnitte", {{{"verschoben_ms", {120, 0}}}}}}},
      {"a kick-off 0.2 s before the start keeps the start after it",
       test::szenen(25, {{250, 750, EIN_TOR}}, {9.8}),
       mit_hoehepunkt(lang, 45.32),
       nullptr,
       {{"gueltig", true}, {"m0", 40.32}, {"abschnitte", {{{"S", 10.0}}}}}},
      {"without the kick-off the same start moves to the downbeat 0.32 s earlier",
       test::szenen(25, {{250, 750, EIN_TOR}}),
       mit_hoehepunkt(lang, 45.32),
       nullptr,
       {{"gueltig", true}, {"m0", 40.0}, {"abschnitte", {{{"S", 9.68}}}}}},
      {"music ending 0.3 s after the video ends naturally with it",
       test::szenen(25, {{0, 500}}),
       test::analyse({.dauer_s = 20.3}),
       {{"ziel", "aus"}},
       {{"gueltig", true},
        {"musik_ende", 20.0},
        {"ausklang", "natuerlich"},
        {"ausblenden", 0.0},
        {"einblenden", 0.0},
        {"abdeckung", 1.0}}},
      {"music ending 2 s early stops at its last downbeat and fades",
       test::szenen(25, {{0, 500}}),
       test::analyse({.dauer_s = 18}),
       {{"ziel", "aus"}},
       {{"gueltig", true},
        {"m0", 0.0},
        {"musik_ende", 16.0},
        {"ausklang", "blende"},
        {"ausblenden", 3.0},
        {"abdeckung", 0.8},
        {"kosten", 0.2},
        {"wert", -0.2}}},
      {"coverage exactly 0.6 is valid",
       test::szenen(25, {{0, 500}}),
       mit(test::analyse({.dauer_s = 12}), {{"hat_schluss", true}}),
       {{"ziel", "aus"}},
       {{"gueltig", true}, {"musik_ende", 12.0}, {"ausklang", "natuerlich"}, {"abdeckung", 0.6}}},
      {"coverage 0.5999 is too short and reports it rounded down",
       test::szenen(25, {{0, 500}}),
       mit(test::analyse({.dauer_s = 11.998}), {{"hat_schluss", true}}),
       {{"ziel", "aus"}},
       {{"gueltig", false}, {"grund", "zu_kurz"}, {"abdeckung", 0.599}, {"ausrichtung", "aus"}}},
      {"a goal with value 0.2 beats a chance with value 1.4",
       test::szenen(25, {{0, 250, json::array({moment("g", "tor", 5, 4, 0.1)})},
                         {500, 750, json::array({moment("c", "chance", 25, 3, 0.7)})}}),
       mit_hoehepunkt(raster, 30.0),
       {{"ziel", "aus"}},
       {{"gueltig", true}, {"m0", 25.0}, {"anker", {{"marker_id", "g"}, {"art", "tor"}}}, {"wert", 0.2}}},
      {"a lengthening and a shortening beat of equal cost: the end lengthens",
       test::szenen(25, {{0, 500}}),
       mit(raster, {{"beats", {0, 19.96, 20.08}}, {"downbeats", {0}}}),
       {{"ziel", "beat"}},
       {{"gueltig", true}, {"ausrichtung", "beat"}, {"abschnitte", {{{"verschoben_ms", {0, 80}}}}}}},
      {"the shortening beat wins when it is cheaper",
       test::szenen(25, {{0, 500}}),
       mit(raster, {{"beats", {0, 19.96, 20.09}}, {"downbeats", {0}}}),
       {{"ziel", "beat"}},
       {{"gueltig", true}, {"abschnitte", {{{"verschoben_ms", {0, -40}}}}}}},
      {"an unreliable bar grid with reliable beats aligns to beats",
       test::szenen(25, {{0, 500}}),
       mit(raster, {{"beats", {0, 19.96, 20.08}},
                    {"downbeats", {0}},
                    {"beat_sync_geeignet", false},
                    {"schlag_geeignet", true}}),
       nullptr,
       {{"gueltig", true}, {"ausrichtung", "beat"}, {"ziel", "takt"}, {"abschnitte", {{{"verschoben_ms", {0, 80}}}}}}},
      {"adjacent sections anchored in the second: the shared border stays on its downbeat",
       angrenzend(json::array(), json::array({moment("t", "tor", 14, 4)})),
       mit_hoehepunkt(raster, 24),
       nullptr,
       {{"gueltig", true},
        {"m0", 10.0},
        {"abschnitte", {{{"E", 10.0}, {"verschoben_ms", {0, 0}}}, {{"S", 10.0}, {"verschoben_ms", {0, 0}}}}},
        {"schnitte", {{{"t_ausgabe", 10.0}, {"raster", "downbeat"}, {"abweichung_ms", 0}}}},
        {"einblenden", 0.0},
        {"kosten", 0.0}}},
      {"adjacent sections anchored in the first: its end reaches the border on the downbeat",
       angrenzend(json::array({moment("t", "tor", 4, 4)}), json::array()),
       mit_hoehepunkt(raster, 14),
       nullptr,
       {{"gueltig", true},
        {"m0", 10.0},
        {"abschnitte", {{{"E", 10.0}, {"verschoben_ms", {0, 0}}}, {{"S", 10.0}, {"verschoben_ms", {0, 0}}}}},
        {"schnitte", {{{"t_ausgabe", 10.0}, {"raster", "downbeat"}, {"abweichung_ms", 0}}}},
        {"treffer", {{"downbeat", 1}, {"beat", 0}, {"keins", 0}}},
        {"kosten", 0.0}}},
      {"an end reaches a downbeat 0.2 s later in a longer recording",
       test::szenen(25, {{0, 500}}, {}, 60.0), mit(raster, {{"beats", {0, 20.2}}, {"downbeats", {0, 20.2}}}), nullptr,
       {{"abschnitte", {{{"E", 20.2}}}}}},
      {"an end never reaches beyond the recording's last frame", test::szenen(25, {{0, 500}}, {}, 20.0),
       mit(raster, {{"beats", {0, 20.2}}, {"downbeats", {0, 20.2}}}), nullptr, {{"abschnitte", {{{"E", 20.0}}}}}},
      {"an anchor that needs music from before its start gives way to the plan without anchor",
       test::szenen(25, {{0, 500, EIN_TOR}}),
       mit_hoehepunkt(mit_hoehepunkt(mit(raster, {{"musik_anfang", 10}}), 5), 12),
       nullptr,
       {{"gueltig", true}, {"anker", nullptr}, {"m0", 10.0}, {"einblenden", 0.0}}},
      {"with moment_per_ton an estimated moment moves to the peak in its section's last third",
       test::szenen(25, {{0, 500, json::array({moment("c", "chance", 18, 3, 0.5, "pc")})}}),
       mit_hoehepunkt(raster, 30),
       {{"ziel", "aus"}, {"moment_per_ton", true}},
       {{"m0", 15.0}, {"anker", {{"t_ausgabe", 15.0}, {"t_musik", 30.0}}}},
       json::array(
           {{{"art", "pegel"}, {"von", 12.0}, {"bis", 12.5}}, {{"art", "pegel"}, {"von", 15.0}, {"bis", 15.6}}})},
      {"a moment from the key time stays where it is",
       test::szenen(25, {{0, 500, json::array({moment("c", "chance", 18, 3, 0.5, "schluessel")})}}),
       mit_hoehepunkt(raster, 30),
       {{"ziel", "aus"}, {"moment_per_ton", true}},
       {{"m0", 12.0}, {"anker", {{"t_ausgabe", 18.0}}}},
       json::array({{{"art", "pegel"}, {"von", 15.0}, {"bis", 15.6}}})},
      {"without moment_per_ton the peak is ignored",
       test::szenen(25, {{0, 500, json::array({moment("c", "chance", 18, 3, 0.5, "pc")})}}),
       mit_hoehepunkt(raster, 30),
       {{"ziel", "aus"}},
       {{"m0", 12.0}},
       json::array({{{"art", "pegel"}, {"von", 15.0}, {"bis", 15.6}}})},
  };
  for (const auto& fall : faelle) {
    // Events decide the moment_per_ton case: the section runs to 20 s, so its last third begins at
    // 13.33 s, and the level peak at 15 s counts while the one at 12 s does not. The chance then
    // moves from 18 s to 15 s, and m0 from 12 to 15. A moment with the source schluessel keeps its
    // time.
    const MusikPlan plan =
        plane(szenen::szenen_aus_json(fall.szenen), fall.analyse, fall.einstellungen, fall.ereignisse);
    EXPECT_EQ(test::abweichung(plan.als_json(), fall.erwartet), "") << fall.grund;
  }
}

TEST(Planer, AWhistleAroundTheNearerBeatSendsTheEndToTheOtherOne) {
  // 490 frames are 19.6 s, so the end lies 0.12 s after the beat at 19.48 and 0.15 s before the
  // one at 19.75.
  const auto spiel = szenen::szenen_aus_json(test::szenen(25, {{0, 490}}));
  const json analyse = mit(test::analyse({.dauer_s = 60}), {{"beats", {0, 19.48, 19.75}}, {"downbeats", {0}}});
  const json ohne = plane(spiel, analyse, {{"ziel", "beat"}}, nullptr).als_json();
  // Lengthening costs 0.15 against 2 * 0.12 = 0.24 for shortening. Beat 19.75 is frame 493.75, so
  // the end goes to frame 494, a shift of 160 ms, while the cost counts the distance to the beat
  // itself.
  EXPECT_EQ(test::abweichung(ohne, {{"abschnitte", {{{"verschoben_ms", {0, 160}}}}}, {"kosten", 0.15}}), "");
  // The first whistle covers the beat at 19.75 and closes that way. The level event covers 19.48
  // but is no whistle, and the whistle of zero length at 19.0 touches neither beat, so the earlier
  // beat stays open.
  const json pfiffe = json::array({{{"art", "pfiff"}, {"von", 19.7}, {"bis", 20.5}},
                                   {{"art", "pfiff"}, {"von", 19.0}, {"bis", 19.0}},
                                   {{"art", "pegel"}, {"von", 19.0}, {"bis", 19.6}}});
  const json mit_pfiff = plane(spiel, analyse, {{"ziel", "beat"}}, pfiffe).als_json();
  EXPECT_EQ(test::abweichung(mit_pfiff, {{"abschnitte", {{{"verschoben_ms", {0, -120}}}}}, {"kosten", 0.24}}), "");
}

TEST(PlanEigen, OwnMusicStartsAtTheChosenPointAndFades) {
  const json vierzig = test::szenen(25, {{0, 1000}});
  struct Eigen {
    const char* grund;
    json dauer, start, erwartet;
  };
  // The video is 40 s long. Music from 55 s to 60 s plays for 5 s, a coverage of 5/40 = 0.125, and
  // the plan is still valid: the 0.6 minimum of analysed tracks does not apply to own music. A
  // start inside the song fades in over 0.8 s; a start at 0 does not.
  const std::vector<Eigen> faelle = {
      {"60 s started at 55 s plays 5 s",
       60,
       55,
       {{"gueltig", true},
        {"m0", 55.0},
        {"musik_ende", 5.0},
        {"einblenden", 0.8},
        {"ausblenden", 3.0},
        {"ausklang", "blende"},
        {"abdeckung", 0.125},
        {"ausrichtung", "aus"},
        {"anker", nullptr}}},
      {"started at 0 it fades over the video's last 3 s",
       60,
       0,
       {{"gueltig", true}, {"musik_ende", 40.0}, {"einblenden", 0.0}, {"ausblenden", 3.0}, {"abdeckung", 1.0}}},
      {"a start at the end of the song", 60, 60, {{"gueltig", false}, {"grund", "zu_kurz"}}},
      {"a negative start", 60, -1, {{"gueltig", false}, {"grund", "zu_kurz"}}},
      {"a length as text", "60", 0, {{"gueltig", false}, {"grund", "zu_kurz"}}},
      {"a length as boolean", true, 0, {{"gueltig", false}, {"grund", "zu_kurz"}}},
      {"a length of 0", 0, 0, {{"gueltig", false}, {"grund", "zu_kurz"}}},
  };
  for (const auto& fall : faelle) {
    const json plan = plane_eigen(szenen::szenen_aus_json(vierzig), fall.dauer, fall.start, nullptr).als_json();
    EXPECT_EQ(test::abweichung(plan, fall.erwartet), "") << fall.grund;
  }
  EXPECT_EQ(test::abweichung(plane_eigen(szenen::szenen_aus_json(test::szenen(25, {})), 60, 0, nullptr).als_json(),
                             {{"grund", "keine_abschnitte"}}),
            "");
}

TEST(Machbarkeit, PreviewOfATrackEntry) {
  const auto spiel =
      szenen::szenen_aus_json(test::szenen(25, {{0, 500, json::array({moment("t", "tor", 5, 4, 1.0, "tafel")})}}));
  struct Eintrag {
    const char* grund;
    json eintrag, erwartet;
  };
  // The video lasts 20 s with its goal 5 s in, so a highlight at 10 s starts the track at 5 s and
  // leaves 25 s, enough for all of it. One at 20 s starts it at 15 s, and the remaining 15 s cover
  // 15/20 = 0.75. A track of 8 s covers 0.4, which is too little.
  const std::vector<Eintrag> faelle = {
      {"a highlight that fits",
       {{"dauer_sek", 30}, {"hoehepunkte", {{{"t", 10}, {"staerke", 0.9}}}}},
       {{"ergebnis", "hoehepunkt_passt"}, {"abdeckung", 1.0}, {"anker_art", "tor"}, {"anker_quelle", "tafel"}}},
      {"the music ends 5 s before the video",
       {{"dauer_sek", 30}, {"hoehepunkte", {{{"t", 20}, {"staerke", 0.9}}}}},
       {{"ergebnis", "endet_frueher"}, {"abdeckung", 0.75}, {"anker_art", "tor"}}},
      {"no highlights",
       {{"dauer_sek", 30}},
       {{"ergebnis", "ohne_anker"}, {"abdeckung", 1.0}, {"anker_art", nullptr}, {"anker_quelle", nullptr}}},
      {"too short", {{"dauer_sek", 8}}, {{"ergebnis", "zu_kurz"}, {"abdeckung", 0.4}}},
      {"a highlight beyond the track is ignored",
       {{"dauer_sek", 30}, {"hoehepunkte", {{{"t", 31}, {"staerke", 1}}}}},
       {{"ergebnis", "ohne_anker"}}},
  };
  for (const auto& fall : faelle) {
    EXPECT_EQ(test::abweichung(machbarkeit(spiel, fall.eintrag, nullptr).als_json(), fall.erwartet), "") << fall.grund;
  }
  // A zero, boolean or absent length is refused with one text, by exception and not by a plan
  // marked invalid, unlike a bad length in plane_eigen.
  for (const json& kaputt : {json{{"dauer_sek", 0}}, json{{"dauer_sek", true}}, json::object()}) {
    try {
      machbarkeit(spiel, kaputt, nullptr);
      ADD_FAILURE() << kaputt.dump();
    } catch (const szenen::SzenenFehler& f) {
      EXPECT_STREQ(f.what(), "eintrag ohne gueltige dauer_sek.");
    }
  }
  EXPECT_THROW(machbarkeit(spiel, json::array(), nullptr), szenen::SzenenFehler);
}

TEST(Ausgabezeit, SourceTimesInsideAndOutsideThePlannedSections) {
  // ziel aus keeps the sections at 10 to 20 s and 40 to 50 s, which gives output ranges of 0 to 10
  // s and 10 to 20 s.
  const MusikPlan plan = plane(szenen::szenen_aus_json(test::szenen(25, {{250, 500}, {1000, 1250}})),
                               test::analyse({.dauer_s = 60}), {{"ziel", "aus"}}, nullptr);
  ASSERT_TRUE(plan.gueltig());
  EXPECT_EQ(ausgabezeit(plan, 10.0), 0.0);
  EXPECT_EQ(ausgabezeit(plan, 12.5), 2.5);
  EXPECT_EQ(ausgabezeit(plan, 41.0), 11.0);
  // The end is exclusive: the frame at 20.0 s is the first one no longer shown. The same holds for
  // 50.0 s and the second section.
  EXPECT_EQ(ausgabezeit(plan, 20.0), std::nullopt);
  EXPECT_EQ(ausgabezeit(plan, 50.0), std::nullopt);
  EXPECT_EQ(ausgabezeit(plan, 9.0), std::nullopt);
}

}  // namespace
}  // namespace fieldreel::musik
