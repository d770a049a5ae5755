/*
 * Pins the complete set of shared constants as one JSON object, so an added, missing or changed
 * key fails the test.
 */
#include <gtest/gtest.h>

#include "render/konstanten_antwort.hpp"

namespace fieldreel::render {
namespace {

TEST(Konstanten, ElfSchluesselMitDenGemeinsamenWerten) {
  const nlohmann::json erwartet = nlohmann::json::parse(R"({
    "szeneStandardlaenge": 10, "torZaehltVorEndeS": 2.0, "liveVorlaufS": 15.0, "liveNachlaufS": 5.0,
    "liveTippVersatzS": 3.0, "geometrieToleranzS": 0.05, "uploadMaxHoehe": 1080,
    "musikZielStandard": "takt", "musikSpielraumStandard": "normal",
    "musikDuckingStandard": "aus", "musikOriginalStandard": "leise"})");
  const nlohmann::json antwort = konstanten();
  EXPECT_EQ(antwort, erwartet);
  // The JSON comparison above treats 10 and 10.0 as equal, so the integer type needs its own
  // check.
  EXPECT_TRUE(antwort["szeneStandardlaenge"].is_number_integer());
}

}  // namespace
}  // namespace fieldreel::render
