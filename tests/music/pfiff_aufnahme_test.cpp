// Whistles and peaks on a 10-minute crowd-like noise bed: a synthetic whistle
// tone, a real recorded referee's whistle (from Debian's tuxfootball) and
// speech (espeak-ng) are mixed in at known times and read through a reader of
// the bed, as a renderer's reader would read the recording. The same bed shows
// that sections read at once give the events of sections read one by one.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <numbers>
#include <random>

#include "../ffmpeg/clips.hpp"
#include "ffmpeg/ffmpeg_lauf.hpp"
#include "music/ereignisse_ausgabe.hpp"

namespace fieldreel::musik {
namespace {

constexpr int RATE = 16000;
const char* const ECHTER_PFIFF = "/usr/share/games/tuxfootball/sound/refwhistleshort.wav";

std::vector<double> als_16khz(const std::vector<std::string>& eingabe) {
  std::vector<std::string> cmd{testclips::ffmpeg().string(), "-v", "error"};
  cmd.insert(cmd.end(), eingabe.begin(), eingabe.end());
  cmd.insert(cmd.end(), {"-ac", "1", "-ar", "16000", "-f", "s16le", "pipe:1"});
  const auto aus = ffmpeg::ffmpeg_ausgabe(cmd, std::chrono::seconds(60));
  EXPECT_EQ(aus.code, 0) << aus.fehler;
  std::vector<double> x(aus.ausgabe.size() / 2);
  for (std::size_t i = 0; i < x.size(); ++i) {
    std::int16_t wert = 0;
    std::memcpy(&wert, aus.ausgabe.data() + 2 * i, 2);
    x[i] = wert / 32768.0;
  }
  return x;
}

// Low-passed noise with a slowly wandering level, like a distant crowd.
std::vector<double> rauschbett(double sekunden) {
  std::mt19937 zufall(3);
  std::normal_distribution<double> normal(0.0, 1.0);
  std::vector<double> x(static_cast<std::size_t>(sekunden * RATE));
  double tief = 0;
  for (std::size_t i = 0; i < x.size(); ++i) {
    tief = 0.97 * tief + 0.03 * normal(zufall);
    const double huelle = 0.6 + 0.4 * std::sin(2 * std::numbers::pi * static_cast<double>(i) / (RATE * 37.0));
    x[i] = 0.08 * huelle * tief + 0.002 * normal(zufall);
  }
  return x;
}

void dazu(std::vector<double>& bett, const std::vector<double>& klang, double ab_s, double faktor) {
  const auto a = static_cast<std::size_t>(ab_s * RATE);
  for (std::size_t i = 0; i < klang.size() && a + i < bett.size(); ++i) bett[a + i] += faktor * klang[i];
}

// First and last moment where the sound is above a hundredth (-40 dB) of its
// peak: the whistle's sharp attack decays slowly, and its tone lasts as long.
std::pair<double, double> klingt(const std::vector<double>& klang) {
  double spitze = 0;
  for (double v : klang) spitze = std::max(spitze, std::abs(v));
  std::size_t a = 0, b = klang.size();
  while (a < b && std::abs(klang[a]) < spitze / 100) ++a;
  while (b > a && std::abs(klang[b - 1]) < spitze / 100) --b;
  return {static_cast<double>(a) / RATE, static_cast<double>(b) / RATE};
}

szenen::Abschnitt abschnitt(int i, double S) {
  szenen::Abschnitt a;
  a.i = i;
  a.s_bild = static_cast<std::int64_t>(S * 25);
  a.e_bild = a.s_bild + 250;
  a.S = szenen::Bruch(a.s_bild, 25);
  a.E = szenen::Bruch(a.e_bild, 25);
  return a;
}

TEST(PfiffAufnahme, TonUndEchterPfiffGefundenSpracheNicht) {
  auto bett = rauschbett(600);
  std::vector<double> ton(static_cast<std::size_t>(0.8 * RATE));
  for (std::size_t i = 0; i < ton.size(); ++i) ton[i] = 0.3 * std::sin(2 * std::numbers::pi * 3200.0 * i / RATE);
  dazu(bett, ton, 63.0, 1.0);
  const auto echt = als_16khz({"-i", ECHTER_PFIFF});
  ASSERT_FALSE(echt.empty());
  const auto [echt_an, echt_aus] = klingt(echt);
  dazu(bett, echt, 303.0, 1.0);
  const auto sprache_wav = testclips::ordner() / "sprache.wav";
  ASSERT_EQ(std::system(("espeak-ng -w " + sprache_wav.string() + " 'Das war ein klares Foul, Schiedsrichter'").c_str()), 0);
  dazu(bett, als_16khz({"-i", sprache_wav.string()}), 503.0, 2.0);
  // Loud crowd stretches of 0.55 s and 0.6 s in two more sections.
  const auto laut = rauschbett(0.6);
  dazu(bett, std::vector<double>(laut.begin(), laut.begin() + static_cast<std::ptrdiff_t>(0.55 * RATE)), 404.0, 8.0);
  dazu(bett, laut, 454.0, 8.0);

  szenen::SzenenObjekt szenen;
  szenen.dauer = 600;
  szenen.abschnitte = {abschnitt(0, 60), abschnitt(1, 300), abschnitt(3, 400), abschnitt(4, 450), abschnitt(2, 500)};
  TonLeser leser = [&](double von, double bis) {
    const auto a = static_cast<std::size_t>(von * RATE), b = std::min(bett.size(), static_cast<std::size_t>(bis * RATE));
    return std::vector<double>(bett.begin() + static_cast<std::ptrdiff_t>(a), bett.begin() + static_cast<std::ptrdiff_t>(b));
  };
  auto pfiffe_von = [](const std::vector<Ereignis>& ereignisse) {
    std::vector<Ereignis> pfiffe;
    for (const auto& x : ereignisse) {
      if (x.art == EreignisArt::pfiff) pfiffe.push_back(x);
    }
    return pfiffe;
  };
  // This whistle sounds at about 2110 Hz, below the default band's 2300 Hz:
  // with the defaults it is left out, with the band widened it is found.
  const auto standard = pfiffe_von(ereignisse_quelle(szenen, {}, {}, mix_einstellungen(), leser));
  ASSERT_EQ(standard.size(), 1u);
  EXPECT_NEAR(standard[0].von, 63.0, 0.1);
  EXPECT_NEAR(standard[0].bis, 63.8, 0.1);
  EXPECT_NEAR(*standard[0].frequenz_hz, 3200, 20);
  EXPECT_EQ(standard[0].abschnitt, 0);

  std::vector<Ereignis> spitzen;
  for (const auto& x : ereignisse_quelle(szenen, {}, {}, mix_einstellungen(), leser)) {
    if (x.art == EreignisArt::pegel && (x.abschnitt == 3 || x.abschnitt == 4)) spitzen.push_back(x);
  }
  ASSERT_EQ(spitzen.size(), 1u) << "0.55 s gives no peak, 0.6 s one";
  EXPECT_EQ(spitzen[0].abschnitt, 4);
  EXPECT_NEAR(spitzen[0].von, 454.0, 0.05);
  EXPECT_NEAR(spitzen[0].bis, 454.6, 0.05);

  const auto e = mix_einstellungen({{"pfiff_band_hz", {1800.0, 4600.0}}});
  const auto ereignisse = ereignisse_quelle(szenen, {}, {}, e, leser);
  const auto pfiffe = pfiffe_von(ereignisse);
  ASSERT_EQ(pfiffe.size(), 2u) << "speech gives no whistle";
  EXPECT_NEAR(pfiffe[0].von, 63.0, 0.1);
  EXPECT_NEAR(pfiffe[1].von, 303.0 + echt_an, 0.1) << pfiffe[1].als_json().dump();
  EXPECT_NEAR(pfiffe[1].bis, 303.0 + echt_aus, 0.1) << pfiffe[1].als_json().dump();
  EXPECT_NEAR(*pfiffe[1].frequenz_hz, 2110, 40);
  EXPECT_EQ(pfiffe[1].abschnitt, 1);

  MixPlan plan;
  plan.gueltig = true;
  plan.fps = 25;
  plan.abschnitte = {{0, 60, 250, std::nullopt}, {1, 300, 250, std::nullopt}, {2, 500, 250, std::nullopt}};
  const auto fenster = ereignisse_ausgabe(ereignisse, plan, e);
  auto bedeckt = [&](double von, double bis) {
    return std::any_of(fenster.begin(), fenster.end(), [&](const Ereignis& f) {
      return f.art == EreignisArt::pfiff && f.von <= von && f.bis >= bis;
    });
  };
  EXPECT_TRUE(bedeckt(3.0, 3.8)) << "the tone at source 63 s sounds at output 3 s";
  EXPECT_TRUE(bedeckt(pfiffe[1].von - 290.0, pfiffe[1].bis - 290.0)) << "the real whistle in the second section";
}

// Four sections of a 400-s noise bed with whistle tones in two of them and a
// loud stretch in a third, so that the events of one section depend on the
// others through the match-wide whistle filter.
struct VierAbschnitte {
  std::vector<double> bett = rauschbett(400);
  szenen::SzenenObjekt szenen;

  VierAbschnitte() {
    std::vector<double> ton(static_cast<std::size_t>(0.8 * RATE));
    for (std::size_t i = 0; i < ton.size(); ++i) ton[i] = 0.3 * std::sin(2 * std::numbers::pi * 3200.0 * i / RATE);
    dazu(bett, ton, 63.0, 1.0);
    dazu(bett, ton, 203.5, 1.0);
    dazu(bett, rauschbett(0.7), 304.0, 8.0);
    szenen.dauer = 400;
    szenen.abschnitte = {abschnitt(0, 60), abschnitt(1, 140), abschnitt(2, 200), abschnitt(3, 300)};
  }

  std::vector<double> lesen(double von, double bis) const {
    const auto a = static_cast<std::size_t>(von * RATE), b = std::min(bett.size(), static_cast<std::size_t>(bis * RATE));
    return {bett.begin() + static_cast<std::ptrdiff_t>(a), bett.begin() + static_cast<std::ptrdiff_t>(b)};
  }
};

// Reads that end in any order give the events of reading one section after
// the other: here the first section's read ends only after the last one's.
TEST(EreignisseQuelle, AbschnitteZugleichGelesenUndInIhrerFolgeAusgewertet) {
  const VierAbschnitte fall;
  const auto e = mix_einstellungen();
  const auto einzeln = ereignisse_quelle(fall.szenen, {}, {}, e,
                                         [&](double von, double bis) { return fall.lesen(von, bis); }, 1);
  ASSERT_TRUE(std::any_of(einzeln.begin(), einzeln.end(), [](const Ereignis& x) { return x.art == EreignisArt::pfiff; }));
  ASSERT_TRUE(std::any_of(einzeln.begin(), einzeln.end(), [](const Ereignis& x) { return x.art == EreignisArt::pegel; }));

  std::mutex sperre;  // guards letzter_gelesen
  std::condition_variable gelesen;
  bool letzter_gelesen = false;
  std::atomic<bool> erster_nach_letztem{false};
  const TonLeser gestaut = [&](double von, double bis) {
    auto proben = fall.lesen(von, bis);
    std::unique_lock<std::mutex> halten(sperre);
    if (von < 100) {
      // Only a safety limit so that reads one at a time fail instead of hanging.
      erster_nach_letztem = gelesen.wait_for(halten, std::chrono::seconds(10), [&] { return letzter_gelesen; });
    } else if (von > 250) {
      letzter_gelesen = true;
      gelesen.notify_all();
    }
    return proben;
  };
  EXPECT_EQ(ereignisse_quelle(fall.szenen, {}, {}, e, gestaut, 4), einzeln);
  EXPECT_TRUE(erster_nach_letztem) << "the sections are read at once";
}

// Never more reads at once than asked for, yet that many: each read but the
// last stays until the next one has begun.
TEST(EreignisseQuelle, HoechstensSovieleLesenZugleichWieErlaubt) {
  const VierAbschnitte fall;
  std::mutex sperre;  // guards begonnen, drinnen and hoechstens
  std::condition_variable begonnen_mehr;
  std::size_t begonnen = 0;
  int drinnen = 0;
  int hoechstens = 0;
  const TonLeser leser = [&](double von, double bis) {
    std::unique_lock<std::mutex> halten(sperre);
    const std::size_t nummer = static_cast<std::size_t>(
        std::count_if(fall.szenen.abschnitte.begin(), fall.szenen.abschnitte.end(),
                      [&](const szenen::Abschnitt& a) { return a.S.als_double() < von; }));
    ++begonnen;
    hoechstens = std::max(hoechstens, ++drinnen);
    begonnen_mehr.notify_all();
    // Only a safety limit so that reads one at a time fail instead of hanging.
    begonnen_mehr.wait_for(halten, std::chrono::seconds(10),
                           [&] { return nummer + 1 == fall.szenen.abschnitte.size() || begonnen > nummer + 1; });
    --drinnen;
    halten.unlock();
    return fall.lesen(von, bis);
  };
  const auto ereignisse = ereignisse_quelle(fall.szenen, {}, {}, mix_einstellungen(), leser, 2);
  EXPECT_EQ(hoechstens, 2);
  EXPECT_TRUE(std::any_of(ereignisse.begin(), ereignisse.end(), [](const Ereignis& x) { return x.art == EreignisArt::pfiff; }));
}

}  // namespace
}  // namespace fieldreel::musik
