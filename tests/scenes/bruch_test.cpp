/*
 * Checks the exact fraction that frame and sample positions are computed with: its rounding, its
 * arithmetic, its way to and from seconds, and the reading of frame rates. Results are compared as
 * fractions, since a rate such as 30000/1001 has no exact floating-point value.
 */
#include "scenes/bruch.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "scenes/szenen_fehler.hpp"

namespace fieldreel::szenen {
namespace {

TEST(Bruch, RoundsToNearestWithTiesToEven) {
  struct Fall {
    Bruch wert;
    std::int64_t gerundet, ab, auf;
  };
  // Below zero, rounding down moves away from zero: -7/2 gives -4, where plain integer division
  // would give -3.
  const Fall faelle[] = {
      {Bruch(625, 2), 312, 312, 313},    // 12.5 s × 25 fps
      {Bruch(627, 2), 314, 313, 314},
      {Bruch(1001, 2), 500, 500, 501},   // a lead of 500.5 samples
      {Bruch(-5, 2), -2, -3, -2},
      {Bruch(-7, 2), -4, -4, -3},
      {Bruch(7, 3), 2, 2, 3},
      {Bruch(8, 3), 3, 2, 3},
      {Bruch(6, 1), 6, 6, 6},
  };
  for (const auto& fall : faelle) {
    SCOPED_TRACE(std::to_string(fall.wert.zaehler()) + "/" + std::to_string(fall.wert.nenner()));
    EXPECT_EQ(fall.wert.gerundet(), fall.gerundet);
    EXPECT_EQ(fall.wert.abgerundet(), fall.ab);
    EXPECT_EQ(fall.wert.aufgerundet(), fall.auf);
  }
}

TEST(Bruch, ArithmeticIsExactAndReduced) {
  const Bruch fps(30000, 1001);
  // 30 / (30000/1001) is 30030/30000, reduced to 1001/1000.
  EXPECT_EQ(Bruch(30) / fps, Bruch(1001, 1000));
  EXPECT_EQ((Bruch(30) / fps * fps), Bruch(30));
  EXPECT_EQ(Bruch(2, -4), Bruch(-1, 2));
  EXPECT_LT(Bruch(1, 3), Bruch(334, 1000));
  EXPECT_EQ(begrenzt(Bruch(5), Bruch(1), Bruch(3)), Bruch(3));
  EXPECT_EQ(begrenzt(Bruch(2), Bruch(3), Bruch(1)), Bruch(3));  // empty range: lower bound
  EXPECT_THROW(Bruch(1, 0), SzenenFehler);
  EXPECT_THROW(Bruch(1) / Bruch(0), SzenenFehler);
  // A result too large for 64 bits throws instead of wrapping round.
  EXPECT_THROW(Bruch(INT64_MAX) * Bruch(3), SzenenFehler);
}

TEST(Bruch, SecondsToSixDecimals) {
  EXPECT_EQ(mikros(12.5), 12'500'000);
  EXPECT_EQ(mikros(100.04), 100'040'000);
  EXPECT_EQ(mikros(std::nan("")), 0);
  EXPECT_DOUBLE_EQ(sekunden_6(Bruch(1001, 30000)), 0.033367);
  EXPECT_DOUBLE_EQ(sekunden_6(Bruch(1, 3)), 0.333333);
}

TEST(Bruch, ReadsFrameRates) {
  EXPECT_EQ(bildrate_lesen("30000/1001"), Bruch(30000, 1001));
  EXPECT_EQ(bildrate_lesen("25"), Bruch(25));
  EXPECT_EQ(bildrate_lesen("29.97"), Bruch(2997, 100));
  // Text that is not a positive rate in full yields no value, so callers must check before use.
  for (const char* falsch : {"0/1", "25/0", "0", "-25", "abc", "", "25.", "1/2/3"}) {
    EXPECT_FALSE(bildrate_lesen(falsch).has_value()) << falsch;
  }
}

}  // namespace
}  // namespace fieldreel::szenen
