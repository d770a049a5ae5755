/*
 * Checks the conversions between points in time and text: log stamps, ISO times with and without
 * an offset, and parsing back to epoch seconds. The results depend on the process-wide TZ variable
 * and locale, so the fixture saves and restores the zone, and the table tests choose one through
 * zone() before converting. Zones are given as POSIX rules, in which the sign is reversed: CET-1
 * lies one hour east of UTC.
 */
#include "common/zeit.hpp"

#include <gtest/gtest.h>

#include <clocale>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

namespace fieldreel {
namespace {

// Runs each case under a German locale and a fixed time zone, and puts both back.
class ZeitTest : public ::testing::Test {
 protected:
  // The value of TZ is copied, because the later setenv calls may invalidate the pointer from
  // getenv. An unset TZ is remembered as nullopt, which differs from an empty one and is restored
  // by unsetting it.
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
  // tzset makes the C library read TZ again; without it, conversions may go on using the previous
  // zone.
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
    // Spells the pattern "0000-00-00 00:00:00" by index, where '0' stands for any digit.
    const char erwartet = i == 4 || i == 7 ? '-' : i == 10 ? ' ' : i == 13 || i == 16 ? ':' : '0';
    if (erwartet == '0') {
      EXPECT_TRUE(stempel[i] >= '0' && stempel[i] <= '9') << stempel;
    } else {
      EXPECT_EQ(stempel[i], erwartet) << stempel;
    }
  }
}

TEST_F(ZeitTest, IsoTimeRoundsToTheNearestMicrosecond) {
  using std::chrono::nanoseconds;
  struct Fall {
    std::int64_t seit_1970_ns;
    const char* iso;
    const char* grund;
  };
  // 2025-03-01 09:05:07 UTC; the clock counts nanoseconds, the text shows microseconds.
  constexpr std::int64_t S = 1740819907LL * 1'000'000'000;
  // Rounding comes before the split into seconds and fraction: 999'999'600 ns become 1'000'000 µs,
  // which carries into second 08 and leaves no fraction. 2'500 ns are 2.5 µs and go to the even 2.
  // For -500'000'000 ns the second is rounded down to -1, that is 23:59:59, plus .500000.
  const Fall faelle[] = {
      {S, "2025-03-01T09:05:07", "a whole second has no fraction"},
      {S + 250'000'000, "2025-03-01T09:05:07.250000", "six digits, trailing zeros kept"},
      {S + 1'499, "2025-03-01T09:05:07.000001", "below half a microsecond rounds down"},
      {S + 1'501, "2025-03-01T09:05:07.000002", "above half rounds up, not cut off"},
      {S + 2'500, "2025-03-01T09:05:07.000002", "a tie goes to the even microsecond"},
      {S + 999'999'600, "2025-03-01T09:05:08", "rounding up may reach the next whole second"},
      {S + 400, "2025-03-01T09:05:07", "a fraction that rounds to zero is not shown"},
      {-500'000'000, "1969-12-31T23:59:59.500000", "before 1970 the fraction counts from the earlier second"},
  };
  zone("UTC0");
  for (const auto& fall : faelle) {
    const std::chrono::system_clock::time_point zeitpunkt{
        std::chrono::duration_cast<std::chrono::system_clock::duration>(nanoseconds(fall.seit_1970_ns))};
    EXPECT_EQ(iso_ortszeit(zeitpunkt), fall.iso) << fall.grund;
  }
}

TEST_F(ZeitTest, OrtszeitMitZoneZeigtDenVersatzDerZone) {
  struct Fall {
    const char* tz;
    const char* iso;
    const char* grund;
  };
  // 2025-07-01 09:05:07 UTC
  constexpr std::time_t S = 1751360707;
  // "<-0330>3:30" puts the zone's name in angle brackets, followed by its offset west of UTC:
  // 09:05:07 minus 3:30 gives 05:35:07.
  const Fall faelle[] = {
      {"UTC0", "2025-07-01T09:05:07+00:00", "UTC has offset zero, written with a sign"},
      {"CET-1CEST,M3.5.0,M10.5.0/3", "2025-07-01T11:05:07+02:00", "summer time counts"},
      {"<-0330>3:30", "2025-07-01T05:35:07-03:30", "a negative offset with minutes"},
  };
  for (const auto& fall : faelle) {
    zone(fall.tz);
    EXPECT_EQ(iso_ortszeit_mit_zone(S), fall.iso) << fall.grund;
  }
}

// Photo times without a zone are the computer's local time; with "Z" or an
// offset they are absolute. Both come out as epoch seconds, so they compare.
TEST_F(ZeitTest, IsoZeitAlsEpochSekunden) {
  struct Fall {
    const char* tz;
    const char* text;
    std::optional<double> epoch_s;
  };
  // 2026-10-05 12:03:07 UTC is 1791201787; Berlin is two hours ahead in October.
  const Fall faelle[] = {
      {"CET-1CEST,M3.5.0,M10.5.0/3", "2026-10-05T14:03:07", 1791201787},
      {"UTC0", "2026-10-05T14:03:07", 1791201787 + 7200},
      {"CET-1CEST,M3.5.0,M10.5.0/3", "2026-10-05T12:03:07Z", 1791201787},
      {"UTC0", "2026-10-05T14:03:07+02:00", 1791201787},
      {"UTC0", "2026-10-05T10:03:07-0200", 1791201787},
      {"UTC0", "2026-10-05T12:03:07.250Z", 1791201787.25},
      {"UTC0", "2026-10-05 12:03:07", 1791201787},
      {"UTC0", "2024-02-29T00:00:00Z", 1709164800},
      {"UTC0", "2026-02-29T00:00:00Z", std::nullopt},
      {"UTC0", "2026-10-05T24:00:00Z", std::nullopt},
      {"UTC0", "2026-10-05", std::nullopt},
      {"UTC0", "2026-10-05T12:03:07+2", std::nullopt},
      {"UTC0", "2026-10-05T12:03:07.Z", std::nullopt},
      {"UTC0", "2026-10-05T12:03:07 Uhr", std::nullopt},
      {"UTC0", "gestern", std::nullopt},
  };
  for (const auto& fall : faelle) {
    zone(fall.tz);
    const auto wert = iso_epoch_s(fall.text);
    // Once both sides agree on having a value, the check of wert alone also makes reading
    // fall.epoch_s valid.
    ASSERT_EQ(wert.has_value(), fall.epoch_s.has_value()) << fall.tz << " " << fall.text;
    if (wert) {
      EXPECT_DOUBLE_EQ(*wert, *fall.epoch_s) << fall.tz << " " << fall.text;
    }
  }
}

}  // namespace
}  // namespace fieldreel
