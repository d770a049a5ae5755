#include <gtest/gtest.h>

#include "render/team_kuerzel.hpp"

namespace fieldreel::render {
namespace {

TEST(TeamKuerzel, Tabelle) {
  const std::vector<std::pair<std::string, std::string>> faelle = {
      {"FC Nordstadt", "FCN"},
      {"SV 1912 Bergheim", "SVB"},
      {"Nordstadt 08", "NOR"},
      {"", "???"},
      {"   ", "???"},
      {"fc nordstadt", "FCN"},
      {"FC", "FC"},                      // one word: general rule, first word
      {"FC 04", "FC"},                   // no later word with a letter: general rule on "FC"
      {"SG Rot-Weiß Essen", "SGR"},
      {"TSV Eintracht", "EIN"},          // TSV is no prefix
      {"Borussia / Mönchengladbach", "MÖN"},
      {"Ober-Hain", "OBE"},              // equally long words: the first
      {"Ober-Ursel", "URS"},             // the longest word
      {"1. FC Köln", "KÖL"},             // first word is no prefix; "1." has only two characters
      {"ab cd", "AB"},                   // no word longer than two: the first word
      {"özil", "ÖZI"},
      {"FC 04er", "FCE"},                // the first letter of the later word
  };
  for (const auto& [name, erwartet] : faelle) EXPECT_EQ(team_kuerzel(name), erwartet) << name;
}

TEST(TeamKuerzel, PaarWeichtBeiGleichemKuerzelAus) {
  EXPECT_EQ(team_kuerzel_paar("SV Adorf", "SV Aberg"), std::make_pair(std::string("ADO"), std::string("ABE")));
  EXPECT_EQ(team_kuerzel_paar("FC Nordstadt", "SV Nordstadt"),
            std::make_pair(std::string("FCN"), std::string("SVN")));
  // Same name on both sides keeps the prefix rule.
  EXPECT_EQ(team_kuerzel_paar("SV Adorf", " SV Adorf "), std::make_pair(std::string("SVA"), std::string("SVA")));
}

}  // namespace
}  // namespace fieldreel::render
