// The sound readers of the planning axis: silence inside card groups and
// before the recording starts, silence inside every card section, the
// recording's sound at the mapped time elsewhere, and exactly as many samples
// as the planning span holds.

#include <gtest/gtest.h>

#include <cmath>

#include "music/planachse_ton.hpp"

namespace fieldreel::musik {
namespace {

constexpr int RATE = 100;  // samples per second: one sample is 10 ms

// A recording whose every sample tells its own time: 1 + t in seconds.
TonLeser uhr_aufnahme(std::vector<std::pair<double, double>>* gelesen) {
  return [gelesen](double von_s, double bis_s) {
    gelesen->emplace_back(von_s, bis_s);
    std::vector<double> proben;
    for (std::int64_t i = std::llround(von_s * RATE); i < std::llround(bis_s * RATE); ++i)
      proben.push_back(1.0 + static_cast<double>(i) / RATE);
    return proben;
  };
}

TEST(PlanachseTon, StilleInKartenUndQuellzeitDazwischen) {
  // At 25 fps: offset 18 frames, an intro group at planning frames 0..63 and an
  // outro group at 200..275 (render frames 119 and later lie behind it).
  const render::KartenAbbildung achse{18, {{0, 63}, {200, 75}}};
  std::vector<std::pair<double, double>> gelesen;
  const TonLeser leser = planachsen_leser(achse, szenen::Bruch(25), RATE, uhr_aufnahme(&gelesen));

  const std::vector<double> proben = leser(2.0, 9.0);
  ASSERT_EQ(proben.size(), 700u);
  const auto bei = [&](double t_s) { return proben[static_cast<std::size_t>(std::llround((t_s - 2.0) * RATE))]; };
  // Planning 2.0 s is inside the intro group (0 … 2.52 s).
  EXPECT_EQ(bei(2.0), 0.0);
  EXPECT_EQ(bei(2.51), 0.0);
  // 2.52 s … 3.24 s map to before the recording's start (shift 81 frames = 3.24 s).
  EXPECT_EQ(bei(3.0), 0.0);
  // 4.0 s planning is 0.76 s of the recording.
  EXPECT_NEAR(bei(4.0), 1.76, 1e-9);
  EXPECT_NEAR(bei(7.99), 1.0 + 7.99 - 3.24, 1e-9);
  // The outro group 8.0 … 11.0 s is silent.
  EXPECT_EQ(bei(8.0), 0.0);
  EXPECT_EQ(bei(8.99), 0.0);
  ASSERT_EQ(gelesen.size(), 1u) << "the recording is read once, never inside a card";
  EXPECT_EQ(gelesen[0].first, 0.0);
  EXPECT_NEAR(gelesen[0].second, 8.0 - 3.24, 1e-9);

  // After the outro the shift includes both groups: 81 + 75 frames = 6.24 s.
  gelesen.clear();
  const std::vector<double> spaet = leser(11.0, 12.0);
  ASSERT_EQ(spaet.size(), 100u);
  EXPECT_NEAR(spaet.front(), 1.0 + 11.0 - 6.24, 1e-9);
  ASSERT_EQ(gelesen.size(), 1u);
  EXPECT_NEAR(gelesen[0].first, 11.0 - 6.24, 1e-9);
}

TEST(PlanachseTon, KurzeLesungWirdAufgefuellt) {
  const render::KartenAbbildung achse{0, {{100, 50}}};
  const TonLeser leser = planachsen_leser(achse, szenen::Bruch(25), RATE, [](double, double) {
    return std::vector<double>(3, 0.5);  // a recording that ends early
  });
  const std::vector<double> proben = leser(0.0, 2.0);
  ASSERT_EQ(proben.size(), 200u);
  EXPECT_EQ(proben[2], 0.5);
  EXPECT_EQ(proben[3], 0.0);
}

// A section of frames [s, e) at 25 fps with `zusatz`.
szenen::Abschnitt abschnitt(std::int64_t s, std::int64_t e, nlohmann::json zusatz) {
  szenen::Abschnitt a;
  a.s_bild = s;
  a.e_bild = e;
  a.S = szenen::Bruch(s, 25);
  a.E = szenen::Bruch(e, 25);
  a.fest = !zusatz.contains("datei");
  a.zusatz = std::move(zusatz);
  return a;
}

TEST(PlanachseTon, KartenabschnitteSindStillWoImmerSieLiegen) {
  // A title card between two cuts of the games form, then a photo and a
  // sponsor card: the reader below hears sound everywhere, so only the cards'
  // own spans may fall silent.
  szenen::SzenenObjekt szenen;
  szenen.abschnitte = {abschnitt(0, 50, {{"datei", 0}}),       abschnitt(50, 100, {{"titeltafel", 1}}),
                       abschnitt(100, 150, {{"datei", 1}}),    abschnitt(150, 175, {{"foto", "f1"}}),
                       abschnitt(175, 205, {{"sponsor", "abspann"}}), abschnitt(230, 260, {{"datei", 1}})};
  std::vector<std::pair<double, double>> gelesen;
  const TonLeser leser = karten_stille(szenen, RATE, uhr_aufnahme(&gelesen));
  const auto in_karte = [](std::int64_t probe) {  // samples of 10 ms; cards 2–4 s and 6–8.2 s
    return (200 <= probe && probe < 400) || (600 <= probe && probe < 820);
  };
  struct Fall {
    double von_s, bis_s;
    const char* grund;
  };
  const std::vector<Fall> faelle{
      {0.0, 11.0, "the whole axis"},
      {3.0, 5.0, "starting inside the title card"},
      {7.5, 9.5, "starting inside the sponsor card, ending behind the last card"},
      {4.5, 5.5, "between cards only"},
      {1.234, 2.345, "off the sample grid into a card"},
  };
  for (const Fall& fall : faelle) {
    gelesen.clear();
    const std::vector<double> proben = leser(fall.von_s, fall.bis_s);
    const std::int64_t erste = std::llround(fall.von_s * RATE);
    ASSERT_EQ(static_cast<std::int64_t>(proben.size()), std::llround(fall.bis_s * RATE) - erste) << fall.grund;
    for (std::size_t i = 0; i < proben.size(); ++i) {
      const std::int64_t probe = erste + static_cast<std::int64_t>(i);
      const double erwartet = in_karte(probe) ? 0.0 : 1.0 + static_cast<double>(probe) / RATE;
      ASSERT_NEAR(proben[i], erwartet, 1e-9) << fall.grund << ", sample at " << static_cast<double>(probe) / RATE << " s";
    }
    EXPECT_EQ(gelesen.size(), 1u) << fall.grund;
  }
}

}  // namespace
}  // namespace fieldreel::musik
