/*
 * Checks the rule for new file names, which returns the message of the first violated condition or
 * nothing if the name is fine. Character and byte limits are tested separately, since umlauts and
 * other non-ASCII characters take several bytes each. A second test covers the byte limit for a
 * complete name.
 */
#include "library/dateiname.hpp"

#include <gtest/gtest.h>

namespace fieldreel::library {
namespace {

// Repeats whole strings, so a character of several bytes can be repeated, which the string
// constructor with a count cannot do.
std::string wiederholt(const std::string& teil, int anzahl) {
  std::string text;
  for (int i = 0; i < anzahl; ++i) text += teil;
  return text;
}

TEST(Dateiname, RuleGivesTheFirstFailingMessage) {
  const std::string verboten = "Diese Zeichen sind in Dateinamen nicht erlaubt: < > : \" / \\ | ? *";
  const std::string zu_lang = "Neuer Name ist zu lang (höchstens 120 Zeichen).";
  const std::string punkt = "Neuer Name darf nicht mit Punkt oder Leerzeichen enden.";
  struct Fall {
    std::string stamm;
    std::optional<std::string> meldung;
  };
  // A stem of 240 bytes passes, both as 120 umlauts and as 80 three-byte characters, while 243
  // bytes fail. Control characters, including a zero byte, share the message for forbidden
  // characters. Reserved names match in any letter case but as a whole, so "con1" is allowed.
  // "Nul." gets the message about the final dot.
  const Fall faelle[] = {
      {"Spiel", std::nullopt},
      {"1. FC Köln gegen Jahn", std::nullopt},
      {"Über Straße", std::nullopt},
      {"", "Neuer Name darf nicht leer sein."},
      {wiederholt("a", 120), std::nullopt},
      {wiederholt("a", 121), zu_lang},
      // 120 umlauts are 240 bytes but 120 characters.
      {wiederholt("ä", 120), std::nullopt},
      {wiederholt("ä", 121), zu_lang},
      // 81 three-byte characters (243 bytes) fit the character limit but not 255 bytes with "_HD (n).mp4".
      {wiederholt("\xE2\x82\xAC", 81), NAME_ZU_LANG_BYTES},
      {wiederholt("\xE2\x82\xAC", 80), std::nullopt},
      {"a<b", verboten},
      {"a>b", verboten},
      {"a:b", verboten},
      {"a\"b", verboten},
      {"a/b", verboten},
      {"a\\b", verboten},
      {"a|b", verboten},
      {"a?b", verboten},
      {"a*b", verboten},
      {"a\tb", verboten},
      {std::string("a\0b", 3), verboten},
      {"a\x1F", verboten},
      {"con", "\"con\" ist unter Windows ein reservierter Name."},
      {"Lpt1", "\"Lpt1\" ist unter Windows ein reservierter Name."},
      {"nul", "\"nul\" ist unter Windows ein reservierter Name."},
      {"COM9", "\"COM9\" ist unter Windows ein reservierter Name."},
      {"con1", std::nullopt},
      {"COM0", std::nullopt},
      {"Nul.", punkt},
      {"Spiel ", punkt},
      {"Spiel.", punkt},
      // The forbidden characters come before the reserved names and the final dot.
      {"con?.", verboten},
      {"a\xFF", NAME_UNGUELTIG_UTF8},
  };
  for (const auto& fall : faelle) {
    EXPECT_EQ(pruefe_dateiname(fall.stamm), fall.meldung) << "Stamm: " << fall.stamm;
  }
}

// The limit is inclusive: 255 bytes still fit.
TEST(Dateiname, NameLimitCountsBytes) {
  EXPECT_TRUE(passt_in_namensgrenze(std::string(255, 'a')));
  EXPECT_FALSE(passt_in_namensgrenze(std::string(256, 'a')));
}

}  // namespace
}  // namespace fieldreel::library
