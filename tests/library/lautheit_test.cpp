// The loudness strip's pure parts: the ffmpeg command and the levels from raw samples.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "library/lautheit.hpp"

namespace fieldreel::test {
namespace {

using library::LAUTHEIT_ABTASTRATE_HZ;
using library::PegelRechner;

// Signed 16-bit little-endian samples of a signal, `sekunden` long at the strip's rate.
std::string proben(double sekunden, double (*signal)(int n)) {
  std::string bytes;
  const int anzahl = static_cast<int>(sekunden * LAUTHEIT_ABTASTRATE_HZ);
  for (int n = 0; n < anzahl; ++n) {
    // Clamping comes before the cast because 16 bits hold −32768 to 32767; both bounds are whole,
    // so rounding cannot leave that range again.
    const auto wert = static_cast<std::int16_t>(std::lround(std::clamp(signal(n), -32768.0, 32767.0)));
    // Unsigned, so the shift below fills with zeros: −2 becomes 0xFFFE and is stored as FE, then
    // FF.
    const auto roh = static_cast<std::uint16_t>(wert);
    bytes.push_back(static_cast<char>(roh & 0xFF));
    bytes.push_back(static_cast<char>(roh >> 8));
  }
  return bytes;
}

std::vector<double> pegel_von(const std::string& bytes) {
  PegelRechner rechner;
  rechner.hinzufuegen(bytes);
  return rechner.pegel_db();
}

TEST(Lautheit, BefehlDecodiertNurDenErstenTon) {
  // Order counts in this comparison. The blank, the dash and the %d must arrive unchanged in one
  // argument, and the "?" makes the audio mapping optional for a video without sound. The output
  // options ask for the mono 16-bit form that proben() imitates.
  const std::vector<std::string> erwartet = {"/opt/ffmpeg", "-hide_banner", "-nostdin", "-loglevel", "error", "-vn",
                                             "-sn", "-dn", "-i", "file:/v/-Spiel 5%d.mp4", "-map", "0:a:0?", "-ac", "1",
                                             "-ar", "48000",
                                             "-flush_packets", "0", "-f", "s16le", "pipe:1"};
  EXPECT_EQ(library::lautheit_befehl("/opt/ffmpeg", "/v/-Spiel 5%d.mp4"), erwartet);
}

TEST(Lautheit, PegelJeSekundeInDbUnterVollaussteuerung) {
  struct Fall {
    const char* was;
    double (*signal)(int n);
    double erwartet_db;
  };
  // Levels are root mean square against full scale: a sine has 1/√2 of its peak, so −3.01 dB, and
  // −9.03 dB at half scale. One step of noise is 20·log10(1/32768), about −90.3 dB, and must come
  // back as the floor.
  const std::vector<Fall> faelle = {
      {"full-scale square wave", [](int n) { return n % 2 ? 32767.0 : -32768.0; }, 0.0},
      {"full-scale sine", [](int n) { return 32767.0 * std::sin(2 * M_PI * 440.0 * n / LAUTHEIT_ABTASTRATE_HZ); }, -3.0},
      {"half-scale sine", [](int n) { return 16384.0 * std::sin(2 * M_PI * 1000.0 * n / LAUTHEIT_ABTASTRATE_HZ); }, -9.0},
      {"silence", [](int) { return 0.0; }, library::LAUTHEIT_BODEN_DB},
      {"one step of noise: below the floor", [](int n) { return n % 2 ? 1.0 : -1.0; }, library::LAUTHEIT_BODEN_DB},
  };
  for (const Fall& fall : faelle) {
    SCOPED_TRACE(fall.was);
    const auto pegel = pegel_von(proben(3.0, fall.signal));
    ASSERT_EQ(pegel.size(), 3u);
    for (double wert : pegel) EXPECT_NEAR(wert, fall.erwartet_db, 0.051);
  }
}

TEST(Lautheit, JedeSekundeFuerSichUndEinKurzerRestNurAbEinemZehntel) {
  // Loud, silent, loud at a tenth of the level (−20 dB), and a rest of 0.15 s.
  auto signal = [](int n) {
    const int sekunde = n / LAUTHEIT_ABTASTRATE_HZ;
    const double laut = sekunde == 1 ? 0.0 : (sekunde == 2 ? 3276.7 : 32767.0);
    return n % 2 ? laut : -laut;
  };
  const auto pegel = pegel_von(proben(3.15, signal));
  ASSERT_EQ(pegel.size(), 4u);
  // Exact equality needs rounded levels: 32767 of 32768 is about −0.0003 dB, and 3276.7, stored as
  // 3277, about −19.9995 dB.
  EXPECT_EQ(pegel[0], 0.0);
  EXPECT_EQ(pegel[1], library::LAUTHEIT_BODEN_DB);
  EXPECT_EQ(pegel[2], -20.0);
  // The rest is averaged over its own 0.15 s; spread over a full second it would read about −8.2
  // dB.
  EXPECT_EQ(pegel[3], 0.0);
  // Here 0.05 s is left over, less than a tenth, so no fourth level appears.
  EXPECT_EQ(pegel_von(proben(3.05, signal)).size(), 3u);
}

TEST(Lautheit, BloeckeDuerfenMittenInEinerProbeEnden) {
  const std::string bytes =
      proben(2.5, [](int n) { return 20000.0 * std::sin(2 * M_PI * 300.0 * n / LAUTHEIT_ABTASTRATE_HZ) + (n % 7) * 900.0; });
  const auto ganz = pegel_von(bytes);
  // All four sizes are odd, so blocks end between the two bytes of a sample and the calculator
  // must keep the first byte until the next call.
  for (std::size_t block : {1u, 3u, 4095u, 7777u}) {
    SCOPED_TRACE(block);
    PegelRechner rechner;
    for (std::size_t i = 0; i < bytes.size(); i += block) rechner.hinzufuegen(std::string_view(bytes).substr(i, block));
    EXPECT_EQ(rechner.pegel_db(), ganz);
    EXPECT_EQ(rechner.proben(), bytes.size() / 2);
  }
}

TEST(Lautheit, JsonFormDesStreifens) {
  EXPECT_EQ(library::lautheit_json({-9.0, -70.0}, true),
            (nlohmann::json{{"schritt_s", 1}, {"pegel_db", {-9.0, -70.0}}, {"tonspur", true}}));
  // The empty list is spelled out as an array because plain braces would give null in
  // nlohmann::json.
  EXPECT_EQ(library::lautheit_json({}, false),
            (nlohmann::json{{"schritt_s", 1}, {"pegel_db", nlohmann::json::array()}, {"tonspur", false}}));
}

}  // namespace
}  // namespace fieldreel::test
