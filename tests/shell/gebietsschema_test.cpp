#include "shell/gebietsschema.hpp"

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <sstream>

#include <gtest/gtest.h>

namespace fieldreel::shell {
namespace {

// Each test runs in its own process (one ctest entry per test), so changing the
// process locale here does not leak into other tests.
class GermanEnvironment : public testing::Test {
 protected:
  void SetUp() override {
    ::setenv("LANG", "de_DE.UTF-8", 1);
    ::setenv("LC_ALL", "de_DE.UTF-8", 1);
    ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr) << "locale de_DE.UTF-8 missing (scripts/setup.sh)";
    std::setlocale(LC_ALL, "C");
  }

  static void expect_locale_free_numbers_and_dates() {
    char text[64];
    std::snprintf(text, sizeof text, "%.6f", 5.005);
    EXPECT_STREQ(text, "5.005000");
    EXPECT_DOUBLE_EQ(std::strtod("29.97", nullptr), 29.97);

    std::ostringstream strom;
    strom << 1234.5;
    EXPECT_EQ(strom.str(), "1234.5");

    std::tm tag{};
    tag.tm_year = 2024 - 1900;
    tag.tm_mon = 2;
    tag.tm_mday = 5;
    tag.tm_wday = 2;
    std::strftime(text, sizeof text, "%a, %d %b %Y", &tag);
    EXPECT_STREQ(text, "Tue, 05 Mar 2024");
  }
};

TEST_F(GermanEnvironment, FestlegenHaeltZahlenUndDatenNeutral) {
  gebietsschema_festlegen();
  expect_locale_free_numbers_and_dates();
  // Texts of the toolkit still follow the user's language.
  EXPECT_STREQ(std::setlocale(LC_MESSAGES, nullptr), "de_DE.UTF-8");
  EXPECT_STREQ(std::setlocale(LC_CTYPE, nullptr), "de_DE.UTF-8");
}

// GTK's own initialisation would set the whole locale from the environment.
TEST_F(GermanEnvironment, FensterWerkzeugAendertZahlenNicht) {
  ::unsetenv("DISPLAY");
  ::unsetenv("WAYLAND_DISPLAY");
  EXPECT_FALSE(fenster_werkzeug_starten());
  expect_locale_free_numbers_and_dates();
}

TEST(Gebietsschema, UnbekanntesGebietsschemaBleibtBeiC) {
  ::setenv("LC_ALL", "xx_YY.UTF-8", 1);
  gebietsschema_festlegen();
  EXPECT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", 0.5);
  EXPECT_STREQ(text, "0.50");
}

}  // namespace
}  // namespace fieldreel::shell
