#include "common/text.hpp"

#include <gtest/gtest.h>

#include <clocale>

namespace fieldreel {
namespace {

TEST(Text, NumbersIgnoreTheProcessLocale) {
  // Under a German LC_NUMERIC printf would write a comma; these must not.
  const char* vorher = std::setlocale(LC_NUMERIC, nullptr);
  std::string gemerkt = vorher ? vorher : "C";
  std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
  EXPECT_EQ(zahl_text(5.005, 6), "5.005000");
  EXPECT_EQ(zahl_text(0.1), "0.1");
  ASSERT_TRUE(lies_double("29.97").has_value());
  EXPECT_DOUBLE_EQ(*lies_double("29.97"), 29.97);
  std::setlocale(LC_NUMERIC, gemerkt.c_str());
}

TEST(Text, U64ReadsWholeNumbersAndRefusesOverflow) {
  EXPECT_EQ(lies_u64("36507222016"), 36507222016ULL);
  EXPECT_EQ(lies_u64("18446744073709551615"), 18446744073709551615ULL);
  EXPECT_FALSE(lies_u64("18446744073709551616"));
  EXPECT_FALSE(lies_u64("-1"));
  EXPECT_FALSE(lies_u64("12a"));
  EXPECT_FALSE(lies_u64(""));
}

TEST(Text, Utf8Check) {
  EXPECT_TRUE(ist_gueltiges_utf8("Größe ß €"));
  EXPECT_FALSE(ist_gueltiges_utf8("\xff"));
  EXPECT_FALSE(ist_gueltiges_utf8("\xc3"));
  EXPECT_FALSE(ist_gueltiges_utf8("\xc0\xaf"));        // overlong "/"
  EXPECT_FALSE(ist_gueltiges_utf8("\xed\xa0\x80"));    // surrogate
}

}  // namespace
}  // namespace fieldreel
