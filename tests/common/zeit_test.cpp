#include "common/zeit.hpp"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <optional>
#include <string>

namespace fieldreel {
namespace {

// Runs each case under a German locale and a fixed time zone, and puts both back.
class ZeitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* tz = std::getenv("TZ");
    alte_tz_ = tz != nullptr ? std::optional<std::string>(tz) : std::nullopt;
    ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr)
        << "locale de_DE.UTF-8 missing; scripts/setup.sh generates it";
  }
  void TearDown() override {
    std::setlocale(LC_ALL, "C");
    if (alte_tz_) {
      ::setenv("TZ", alte_tz_->c_str(), 1);
    } else {
      ::unsetenv("TZ");
    }
    ::tzset();
  }
  static void zone(const char* tz) {
    ::setenv("TZ", tz, 1);
    ::tzset();
  }

  std::optional<std::string> alte_tz_;
};

TEST_F(ZeitTest, LogStampUsesLocalTimeWhateverTheLocale) {
  struct Fall {
    const char* tz;
    std::time_t zeitpunkt;
    const char* log;
  };
  // 2026-10-05 12:03:07 UTC in summer time; 2026-12-24 23:30:00 UTC in winter, a day later in Berlin.
  const Fall faelle[] = {
      {"UTC0", 1791201787, "2026-10-05 12:03:07"},
      {"CET-1CEST,M3.5.0,M10.5.0/3", 1791201787, "2026-10-05 14:03:07"},
      {"CET-1CEST,M3.5.0,M10.5.0/3", 1798155000, "2026-12-25 00:30:00"},
      {"UTC0", 1772323200, "2026-03-01 00:00:00"},
      {"UTC0", 0, "1970-01-01 00:00:00"},
  };
  for (const auto& fall : faelle) {
    zone(fall.tz);
    EXPECT_EQ(log_zeit_stempel(fall.zeitpunkt), fall.log) << fall.tz << " " << fall.zeitpunkt;
  }
}

TEST_F(ZeitTest, NowStampHasTheLogShape) {
  const std::string stempel = log_zeit_stempel();
  ASSERT_EQ(stempel.size(), 19u) << stempel;
  for (std::size_t i = 0; i < stempel.size(); ++i) {
    const char erwartet = i == 4 || i == 7 ? '-' : i == 10 ? ' ' : i == 13 || i == 16 ? ':' : '0';
    if (erwartet == '0') {
      EXPECT_TRUE(stempel[i] >= '0' && stempel[i] <= '9') << stempel;
    } else {
      EXPECT_EQ(stempel[i], erwartet) << stempel;
    }
  }
}

}  // namespace
}  // namespace fieldreel
