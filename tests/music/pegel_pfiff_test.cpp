/*
 * Feeds synthetic samples straight into the peak and whistle detectors: seeded noise as the bed,
 * with a loud burst or a sine added at a known time. The third argument of a detector call is the
 * time of the first sample, so a burst at 6 s with offset 100 is expected at 106 s. The cases hold
 * durations that must give an event against ones that must not.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>

#include "music/ereignisse_detektoren.hpp"

namespace fieldreel::musik {
namespace {

constexpr int RATE = 16000;

std::vector<double> rauschen(double sekunden, double pegel, unsigned saat = 7) {
  std::mt19937 zufall(saat);
  std::normal_distribution<double> normal(0.0, pegel);
  std::vector<double> x(static_cast<std::size_t>(sekunden * RATE));
  for (auto& v : x) v = normal(zufall);
  return x;
}

// The end is cut to the vector's length, so a tone reaching past it is shortened.
void ton_dazu(std::vector<double>& x, double von_s, double dauer_s, double hz, double amplitude) {
  const auto a = static_cast<std::size_t>(von_s * RATE);
  const auto b = std::min(x.size(), static_cast<std::size_t>((von_s + dauer_s) * RATE));
  for (std::size_t i = a; i < b; ++i) x[i] += amplitude * std::sin(2 * std::numbers::pi * hz * static_cast<double>(i) / RATE);
}

TEST(Pegelspitzen, ErstAbSechsZehntelnEineSpitze) {
  struct Fall {
    double dauer_s;
    std::size_t spitzen;
  };
  const auto e = mix_einstellungen();
  for (const Fall fall : {Fall{0.55, 0}, Fall{0.6, 1}, Fall{1.0, 1}}) {
    auto x = rauschen(12, 0.01);
    auto laut = rauschen(fall.dauer_s, 0.2, 11);
    // The bed lasts 12 s and the longest burst 1 s, so writing from 6 s on stays inside x. The
    // burst has its own seed, as the bed's seed would repeat the bed's first samples, only louder.
    for (std::size_t i = 0; i < laut.size(); ++i) x[6 * RATE + i] += laut[i];
    const auto spitzen = pegelspitzen(x, RATE, 100.0, e);
    ASSERT_EQ(spitzen.size(), fall.spitzen) << fall.dauer_s << " s";
    if (fall.spitzen == 1) {
      EXPECT_NEAR(spitzen[0].von, 106.0, 1e-6);
      EXPECT_NEAR(spitzen[0].bis, 106.0 + fall.dauer_s, 1e-6);
      EXPECT_EQ(spitzen[0].art, EreignisArt::pegel);
      EXPECT_GT(spitzen[0].staerke, 0.5);
      EXPECT_FALSE(spitzen[0].abschnitt.has_value());
    }
  }
}

TEST(Pfiffe, EinSekundenTonIstEinPfiffZweiSekundenNicht) {
  const auto e = mix_einstellungen();
  auto x = rauschen(6, 0.002);
  ton_dazu(x, 2.0, 1.0, 3000, 0.3);
  const auto pfiffe_1s = pfiffe(x, RATE, 50.0, e);
  ASSERT_EQ(pfiffe_1s.size(), 1u);
  EXPECT_NEAR(pfiffe_1s[0].von, 52.0, 0.1);
  EXPECT_NEAR(pfiffe_1s[0].bis, 53.0, 0.1);
  EXPECT_NEAR(*pfiffe_1s[0].frequenz_hz, 3000, 20);
  EXPECT_GT(pfiffe_1s[0].staerke, 0.25);

  // The default seed gives the same noise as in x, so only the tone's length differs.
  auto y = rauschen(6, 0.002);
  ton_dazu(y, 2.0, 2.0, 3000, 0.3);
  EXPECT_TRUE(pfiffe(y, RATE, 50.0, e).empty());
}

TEST(Pfiffe, ZuKurzeOderUnpassendeAuszuegeGebenNichts) {
  const auto e = mix_einstellungen();
  EXPECT_TRUE(pfiffe({}, RATE, 0, e).empty());
  EXPECT_TRUE(pfiffe(std::vector<double>(1000, 0.1), RATE, 0, e).empty());
  EXPECT_TRUE(pegelspitzen(std::vector<double>(100, 0.1), RATE, 0, e).empty());
  auto x = rauschen(3, 0.002);
  ton_dazu(x, 1.0, 1.0, 3000, 0.3);
  EXPECT_TRUE(pfiffe(x, 8000, 0, e).empty()) << "the band's upper edge is not below half of 8 kHz";
}

}  // namespace
}  // namespace fieldreel::musik
