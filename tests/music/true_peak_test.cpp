// Reading the true peak from ebur128's report, and measuring it on a file.
#include <gtest/gtest.h>

#include <cmath>

#include "../ffmpeg/clips.hpp"
#include "music/true_peak.hpp"

namespace fieldreel::musik {
namespace {

// %s takes the peak as text, not as a number, so that a case can also pass abc or -inf.
constexpr const char* BERICHT =
    "[Parsed_ebur128_0 @ 0x1] Summary:\n\n  Integrated loudness:\n    I:         -20.1 LUFS\n"
    "  True peak:\n    Peak:       %s dBFS\n";

std::string bericht(const char* spitze) {
  char text[400];
  std::snprintf(text, sizeof text, BERICHT, spitze);
  return text;
}

// A reading needs both the Summary and the True peak heading: a Peak line under Integrated
// loudness alone gives nullopt.
TEST(TruePeakLesen, DerWertDesLetztenBerichts) {
  struct Fall {
    const char* name;
    std::string text;
    std::optional<double> erwartet;
  };
  const std::vector<Fall> faelle = {
      {"negativ", bericht("-0.4"), -0.4},
      {"positiv", bericht("0.3"), 0.3},
      {"ganz", bericht("-3"), -3.0},
      {"zwei Berichte: der letzte", bericht("-9.0") + bericht("-1.5"), -1.5},
      {"ohne Summary", "  True peak:\n    Peak:  -2.0 dBFS\n", std::nullopt},
      {"Summary ohne True peak", "Summary:\n  Integrated loudness:\n    I: -20 LUFS\n    Peak: -2.0 dBFS\n",
       std::nullopt},
      {"kein Wert", bericht("abc"), std::nullopt},
      {"leer", "", std::nullopt},
  };
  for (const Fall& f : faelle) EXPECT_EQ(true_peak_lesen(f.text), f.erwartet) << f.name;
  // Silence has no finite level in dB; it must arrive as negative infinity, distinct from nullopt,
  // which stands for no reading.
  const auto stille = true_peak_lesen(bericht("-inf"));
  ASSERT_TRUE(stille.has_value());
  EXPECT_TRUE(std::isinf(*stille) && *stille < 0);
}

TEST(TruePeak, EinSinusMitHalberHoeheLiegtBeiMinusSechs) {
  // Nothing writes halb.m4a; the clip made below is halb.wav, and this path serves as the missing
  // file at the end.
  const auto datei = testclips::ordner() / "halb.m4a";
  testclips::erzeugen({"-f", "lavfi", "-i", "aevalsrc='0.5*sin(2*PI*440*t)':s=48000:d=2", "-c:a", "pcm_s16le",
                       (testclips::ordner() / "halb.wav").string()});
  const auto spitze = true_peak(testclips::ffmpeg(), testclips::ordner() / "halb.wav");
  ASSERT_TRUE(spitze.has_value());
  // A peak at half of full scale is 20 * log10(0.5) = -6.02 dBFS.
  EXPECT_NEAR(*spitze, -6.0, 0.3);
  EXPECT_EQ(true_peak(testclips::ffmpeg(), datei), std::nullopt) << "a missing file cannot be measured";
}

}  // namespace
}  // namespace fieldreel::musik
