/*
 * Tests two functions on the JSON analysis of a music track: analyse_pruefen, which turns a faulty
 * analysis into a list of codes, and analyse_lesen, which turns an analysis into an AnalyseDaten.
 * Most cases take a valid analysis from the test helper, damage one or a few of its parts through
 * geaendert and compare the complete code list, so a missing, surplus or misplaced code fails.
 * Reading is tested apart, on values that it tidies instead of rejecting.
 */
#include "music/analyse.hpp"

#include <gtest/gtest.h>

#include "plan_hilfe.hpp"

namespace fieldreel::musik {
namespace {

using nlohmann::json;

// Applies a change (JSON merge patch; null removes a key) to a valid analysis.
json geaendert(const json& aenderung) {
  // The base is 10 s long with beats 0.5 s apart, so the cases can rely on 0.5 being a beat and on
  // 10.5 lying beyond dauer.
  json a = test::analyse({.dauer_s = 10, .beat_abstand_s = 0.5});
  // A merge patch replaces arrays whole but merges objects key by key: a patch of energie that
  // holds only werte keeps the other keys of energie, and a null inside it removes just that key.
  a.merge_patch(aenderung);
  return a;
}

TEST(AnalysePruefen, ValidAnalysisHasNoCode) { EXPECT_TRUE(analyse_pruefen(test::analyse()).empty()); }

// Codes are expected in the order of the checks, missing keys first: the last case removes lufs
// and breaks version, beats and musik_ende, and expects exactly that sequence.
TEST(AnalysePruefen, EachFaultGivesItsCodesInThePartsOrder) {
  struct Fall {
    const char* grund;
    json analyse;
    std::vector<std::string> codes;
  };
  // Where the new beats are still a list of numbers, the downbeats are replaced too, by values
  // from those beats or by none, so that no downbeats code joins the beat code. Some rows pin what
  // stays unreported: with dauer 0 the musik_ende of 99 gives no code, and after a highlight
  // without t the following 5, which alone gives hoehepunkte:typ, is not reached. The value
  // 0.5000005 is 5e-7 off the beat at 0.5 and passes.
  const std::vector<Fall> faelle = {
      {"no object", json::array(), {"kein_objekt"}},
      {"a text", "analyse", {"kein_objekt"}},
      {"lra and manuell missing, in the list's order",
       geaendert({{"manuell", nullptr}, {"lra", nullptr}}),
       {"fehlt:lra", "fehlt:manuell"}},
      {"other format", geaendert({{"format", "fieldreel-szenen"}}), {"format"}},
      {"version true", geaendert({{"version", true}}), {"version"}},
      {"version 2", geaendert({{"version", 2}}), {"version"}},
      {"version as text", geaendert({{"version", "1"}}), {"version"}},
      {"dauer 0 skips the checks against it", geaendert({{"dauer", 0}, {"musik_ende", 99}}), {"dauer"}},
      {"dauer a boolean", geaendert({{"dauer", true}}), {"dauer"}},
      {"beats with a boolean", geaendert({{"beats", {0.5, true}}}), {"beats:typ"}},
      {"beats backwards", geaendert({{"beats", {0.5, 1.0, 0.8}}, {"downbeats", {0.5}}}), {"beats:reihenfolge"}},
      {"a beat repeated", geaendert({{"beats", {0.5, 0.5}}, {"downbeats", {0.5}}}), {"beats:reihenfolge"}},
      {"a beat beyond dauer", geaendert({{"beats", {0.5, 10.5}}, {"downbeats", {0.5}}}), {"beats:bereich"}},
      {"a beat below 0", geaendert({{"beats", {-0.5, 0.5}}, {"downbeats", {0.5}}}), {"beats:bereich"}},
      {"both beat faults",
       geaendert({{"beats", {11.0, -1.0}}, {"downbeats", json::array()}}),
       {"beats:reihenfolge", "beats:bereich"}},
      {"downbeats no list", geaendert({{"downbeats", 3}}), {"downbeats:typ"}},
      {"a downbeat between beats, reported once", geaendert({{"downbeats", {0.25, 0.75}}}), {"downbeats:teilmenge"}},
      {"a downbeat within 1e-6 of a beat", geaendert({{"downbeats", {0.5000005}}}), {}},
      {"downbeats unchecked against broken beats", geaendert({{"beats", "x"}, {"downbeats", {0.25}}}), {"beats:typ"}},
      {"highlights no list", geaendert({{"hoehepunkte", json::object()}}), {"hoehepunkte:typ"}},
      {"seven highlights",
       geaendert({{"hoehepunkte", json::array({{{"t", 1}, {"staerke", 1}},
                                               {{"t", 1}, {"staerke", 1}},
                                               {{"t", 1}, {"staerke", 1}},
                                               {{"t", 1}, {"staerke", 1}},
                                               {{"t", 1}, {"staerke", 1}},
                                               {{"t", 1}, {"staerke", 1}},
                                               {{"t", 1}, {"staerke", 1}}})}}),
       {"hoehepunkte:anzahl"}},
      {"a highlight without t, checking stops there",
       geaendert({{"hoehepunkte", json::array({{{"staerke", 1}}, 5})}}),
       {"hoehepunkte:t"}},
      {"a highlight that is no object", geaendert({{"hoehepunkte", json::array({5})}}), {"hoehepunkte:typ"}},
      {"a highlight beyond dauer",
       geaendert({{"hoehepunkte", json::array({{{"t", 10.5}, {"staerke", 1}}})}}),
       {"hoehepunkte:t"}},
      {"a strength above 1",
       geaendert({{"hoehepunkte", json::array({{{"t", 1}, {"staerke", 1.5}}})}}),
       {"hoehepunkte:staerke"}},
      {"a strength as boolean",
       geaendert({{"hoehepunkte", json::array({{{"t", 1}, {"staerke", true}}})}}),
       {"hoehepunkte:staerke"}},
      {"energy without werte", geaendert({{"energie", {{"werte", nullptr}, {"mittel", 1}}}}), {"energie:typ"}},
      {"energy one value short",
       geaendert({{"energie", {{"werte", std::vector<double>(19, 0.5)}}}}),
       {"energie:laenge"}},
      {"musik_ende beyond dauer", geaendert({{"musik_ende", 10.5}}), {"musik_ende"}},
      {"musik_ende 0", geaendert({{"musik_ende", 0}}), {"musik_ende"}},
      {"dauer 1e300 cannot have its energy list", geaendert({{"dauer", 1e300}}), {"energie:laenge"}},
      {"missing and wrong together keep the order",
       geaendert({{"lufs", nullptr}, {"version", 0}, {"musik_ende", -1}, {"beats", {2.0, 1.0}}, {"downbeats", {1.0}}}),
       {"fehlt:lufs", "version", "beats:reihenfolge", "musik_ende"}},
  };
  for (const auto& fall : faelle) {
    // EXPECT lets the remaining rows run after a failure, and grund tells which row failed.
    EXPECT_EQ(analyse_pruefen(fall.analyse), fall.codes) << fall.grund;
  }
}

TEST(AnalyseLesen, SortsClampsAndDropsDuplicateDownbeats) {
  json a = test::analyse({.dauer_s = 10});
  a["downbeats"] = {2.0, 0.0, 2.0};
  // 12 lies beyond the length of 10 s, so reading pulls it back to 10.0.
  a["musik_anfang"] = 12;
  // Given out of order, 8 s before 3 s, so the entry at 3 s has to come first after reading.
  a["hoehepunkte"] = json::array({{{"t", 8}, {"staerke", 0.5}}, {{"t", 3}, {"staerke", 0.9}}});
  a["schlag_geeignet"] = true;
  const AnalyseDaten d = analyse_lesen(a);
  EXPECT_EQ(d.downbeats_s, (std::vector<double>{0.0, 2.0}));
  EXPECT_EQ(d.musik_anfang_s, 10.0);
  ASSERT_EQ(d.hoehepunkte.size(), 2u);
  EXPECT_EQ(d.hoehepunkte[0].t_s, 3.0);
  EXPECT_TRUE(d.schlag_geeignet);
}

}  // namespace
}  // namespace fieldreel::musik
