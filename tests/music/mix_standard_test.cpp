/*
 * Checks how settings given as JSON are laid over the defaults of the mix and how wrong values are
 * turned down. The first test reads the merged result through the accessors, the second expects an
 * exception with a fixed code for each bad value.
 */
#include <gtest/gtest.h>

#include <string>

#include "music/mix_standard.hpp"
#include "scenes/szenen_fehler.hpp"

namespace fieldreel::musik {
namespace {

using nlohmann::json;

// The override names one window and one ducking depth, and their siblings must survive. "STARK" is
// accepted in capitals and stored in small letters, and the unknown key is passed over without an
// error.
TEST(MixStandard, EinVerschachtelterWertErsetztNurSeineSchluessel) {
  auto e = mix_einstellungen(json{{"marker_fenster", {{"tor", {-1.0, 5.0}}}},
                                  {"ducking_db", {{"stark", -20.0}}},
                                  {"ducking", "STARK"},
                                  {"unbekannt", 5},
                                  {"zus_max_je_minute", 4}});
  EXPECT_EQ(e.fenster_fuer("tor").vor_s, -1.0);
  EXPECT_EQ(e.fenster_fuer("tor").nach_s, 5.0);
  EXPECT_EQ(e.fenster_fuer("chance").nach_s, 1.5) << "the other arts keep their defaults";
  EXPECT_EQ(e.fenster_fuer("elfmeter").nach_s, 1.0) << "an unknown art takes the custom window";
  EXPECT_EQ(e.ducking, "stark");
  EXPECT_EQ(e.ducking_tiefe_db(), -20.0);
  EXPECT_EQ(e.ducking_db.at("leicht"), -8.0);
  EXPECT_EQ(e.freigabe_s(), 1.1);
  EXPECT_EQ(e.zus_max_je_minute, 4);
  // The defaults stay untouched by an override.
  EXPECT_EQ(mix_einstellungen().fenster_fuer("tor").vor_s, -0.5);
  EXPECT_EQ(mix_standard()["ducking_db"]["stark"], -16.0);
}

TEST(MixStandard, FalscheWerteScheiternMitIhremCode) {
  struct Fall {
    const char* grund;
    json ueber;
    const char* code;
  };
  // The two named levels have codes of their own, which also cover a value of the wrong type
  // (ducking 3). The other cases share mix_ungueltig.
  const Fall faelle[] = {
      {"unknown ducking level", {{"ducking", "mittel"}}, "unbekannte_ducking_stufe"},
      {"ducking level that is no text", {{"ducking", 3}}, "unbekannte_ducking_stufe"},
      {"unknown match-sound level", {{"original", "laut"}}, "unbekannter_originalton"},
      {"a boolean for a number", {{"pegel_ueber_db", true}}, "mix_ungueltig"},
      {"a text for a number", {{"rate", "1000"}}, "mix_ungueltig"},
      {"a rate of zero would divide by zero", {{"rate", 0}}, "mix_ungueltig"},
      {"a zero level window would divide by zero", {{"pegel_fenster_s", 0}}, "mix_ungueltig"},
      {"a band upside down", {{"pfiff_band_hz", {4600, 2300}}}, "mix_ungueltig"},
      {"a marker window that is no pair", {{"marker_fenster", {{"tor", 3}}}}, "mix_ungueltig"},
      {"settings that are no object", json::array({1}), "mix_ungueltig"},
  };
  for (const auto& fall : faelle) {
    try {
      mix_einstellungen(fall.ueber);
      // Reached only if nothing was thrown. It records the failure and lets the remaining cases
      // run.
      ADD_FAILURE() << fall.grund << ": no failure";
    } catch (const szenen::SzenenFehler& f) {
      EXPECT_EQ(f.code(), fall.code) << fall.grund;
      EXPECT_FALSE(std::string(f.what()).empty()) << fall.grund;
    }
  }
}

}  // namespace
}  // namespace fieldreel::musik
