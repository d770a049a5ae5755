/*
 * Checks the way from loudness figures to the volume curves of a mix: the gains for music and
 * match sound, the reading of ffmpeg's loudness summary, the sampled curves and the files they are
 * written to. The curve tests take a plan from testplan, lay event windows over it and look at
 * single samples. The curves hold 1000 samples a second plus one at the end, so index 6500 means
 * 6.5 s and a plan of 10 s gives 10001 samples.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>

#include "../ffmpeg/clips.hpp"
#include "music/kurven.hpp"
#include "music/mix_pegel.hpp"
#include "mix_testplan.hpp"

namespace fieldreel::musik {
namespace {

// With ducken left empty the ducking setting decides; false keeps the music up in this window even
// under "stark".
Ereignis fenster(double von, double bis, std::optional<bool> ducken = std::nullopt) {
  Ereignis e;
  e.von = von;
  e.bis = bis;
  e.ducken = ducken;
  return e;
}

// The floor of 1e-12 turns silence into -240 dB. Without it log10(0) gives minus infinity, and the
// difference of two such values is not a number.
double db(float wert) { return 20.0 * std::log10(std::max(static_cast<double>(wert), 1e-12)); }

TEST(Pegel, GewinneAusLautheitUndSpitze) {
  struct Fall {
    const char* grund;
    std::optional<double> musik, original, spitze;
    double g_musik, g_original;
  };
  // The music is brought to -16 LUFS, so -10 needs -6 dB. For -20 that would be +4 dB, but a peak
  // of -2 leaves only 2 dB up to full scale. The assumed -14 gives -2 dB.
  const Fall faelle[] = {
      {"loud music with headroom", -10.0, -30.0, -1.0, -6.0, 10.0},
      {"quiet music is limited by its peak, not +4", -20.0, -50.0, -2.0, 2.0, 24.0},
      {"silent match sound gets no lift", -14.0, -70.0, std::nullopt, -2.0, 0.0},
      {"an infinite loudness counts as unknown", std::nullopt, -INFINITY, std::nullopt, -2.0, 0.0},
      {"loud match sound is never lowered", -16.0, -10.0, std::nullopt, 0.0, 0.0},
      {"unknown music loudness is assumed -14", NAN, std::nullopt, NAN, -2.0, 0.0},
  };
  const auto e = mix_einstellungen();
  for (const auto& f : faelle) {
    const auto p = pegel(f.musik, f.original, e, f.spitze);
    EXPECT_DOUBLE_EQ(p.g_musik_db, f.g_musik) << f.grund;
    EXPECT_DOUBLE_EQ(p.g_original_db, f.g_original) << f.grund;
  }
  // The loudness may arrive as text: "-10" gives the same -6 dB as the number in the first case.
  const auto aus_analyse = pegel_aus_analyse({{"lufs", "-10"}, {"true_peak_dbtp", true}}, -30.0, e);
  EXPECT_DOUBLE_EQ(aus_analyse.g_musik_db, -6.0) << "a boolean true peak does not count";
}

TEST(LautheitLesen, NimmtDieLetzteZusammenfassung) {
  struct Fall {
    const char* text;
    std::optional<double> lufs;
  };
  const Fall faelle[] = {
      {"[Parsed_ebur128_1] Summary:\n\n  Integrated loudness:\n    I:         -23.4 LUFS\n", -23.4},
      {"Summary:\n I: -10.0 LUFS\n Summary:\n    I:  -31 LUFS", -31.0},
      {"Summary:\n    I:         -inf LUFS\n", std::nullopt},
      {"I: -20.0 LUFS without a summary", std::nullopt},
      {"Summary:\n LRA: 5 LU", std::nullopt},
  };
  // Both sides are optionals, so a summary that cannot be read must give an empty result; a 0 in
  // its place would fail.
  for (const auto& f : faelle) EXPECT_EQ(lautheit_lesen(f.text), f.lufs) << f.text;
}

TEST(Kurven, LaengeUngueltigerPlanUndAusblende) {
  const auto e = mix_einstellungen();
  auto plan = testplan(10.0);
  const auto k = kurven(plan, {}, e);
  ASSERT_EQ(k.musik.size(), 10001u);
  ASSERT_EQ(k.original.size(), 10001u);
  EXPECT_FLOAT_EQ(k.musik[5000], 1.0f);
  EXPECT_NEAR(k.original[5000], std::pow(10.0, -6.0 / 20.0), 1e-6) << "the match sound is lowered under the music";
  EXPECT_FLOAT_EQ(k.original[0], 1.0f);
  EXPECT_FLOAT_EQ(k.musik[10000], 0.0f);

  plan.gueltig = false;
  // With an invalid plan the music is silent and the match sound stays at full level, whether or
  // not a window is given.
  const auto leer = kurven(plan, {fenster(2, 3)}, e);
  for (std::size_t i = 0; i < leer.musik.size(); i += 250) {
    ASSERT_EQ(leer.musik[i], 0.0f);
    ASSERT_EQ(leer.original[i], 1.0f);
  }

  // An anchor 0.5 s before the end delays a 3-s fade until it collapses into the click guard.
  auto blende = testplan(10.0);
  blende.ausklang = "blende";
  // A 3 s fade to the end would start at 7 s. The music stays free until 1 s after the anchor,
  // here 10.5 s and thus past the end, so it is still full at 9.994 s and drops in the last
  // milliseconds.
  blende.ausblenden = 3.0;
  blende.anker_t_ausgabe = 9.5;
  const auto kb = kurven(blende, {}, e);
  EXPECT_FLOAT_EQ(kb.musik[9994], 1.0f);
  EXPECT_LT(kb.musik[9999], 0.35f);
}

TEST(Kurven, DuckingStufenUndAnker) {
  auto plan = testplan(20.0);
  const std::vector<Ereignis> fenster_5_8{fenster(5, 8)};
  const auto aus = kurven(plan, fenster_5_8, mix_einstellungen());
  const auto stark = kurven(plan, fenster_5_8, mix_einstellungen({{"ducking", "stark"}}));
  const auto ohne_original = kurven(plan, fenster_5_8, mix_einstellungen({{"ducking", "stark"}, {"original", "aus"}}));
  EXPECT_FLOAT_EQ(aus.musik[6500], 1.0f) << "ducking aus never dips the music";
  EXPECT_FLOAT_EQ(aus.original[6500], 1.0f) << "the match sound still rises in the window";
  EXPECT_NEAR(db(stark.musik[6500]), -16.0, 1e-4);
  EXPECT_FLOAT_EQ(stark.musik[15000], 1.0f);
  EXPECT_FLOAT_EQ(ohne_original.original[15000], 0.0f) << "original aus: silent under the music";
  EXPECT_FLOAT_EQ(ohne_original.original[6500], 1.0f);
  // Samples 10 apart lie 10 ms apart, so a dip of 16 dB needs at least 0.16 s. The first and last
  // second stay out because the music may start or end there.
  for (std::size_t i = 1000; i < 19000; ++i) {
    ASSERT_LE(std::abs(db(stark.musik[i]) - db(stark.musik[i - 10])), 1.0 + 1e-3) << i;
  }
  const auto kein_ducken = kurven(plan, {fenster(5, 8, false)}, mix_einstellungen({{"ducking", "stark"}}));
  EXPECT_FLOAT_EQ(kein_ducken.musik[6500], 1.0f);

  // A window ending 0.5 s before the anchor keeps the music free from 0.25 s
  // before the anchor to 1 s after it.
  plan.anker_t_ausgabe = 10.0;
  const auto anker = kurven(plan, {fenster(6, 9.5)}, mix_einstellungen({{"ducking", "stark"}}));
  EXPECT_NEAR(db(anker.musik[8000]), -16.0, 1e-4);
  for (std::size_t i = 9750; i <= 11000; ++i) ASSERT_FLOAT_EQ(anker.musik[i], 1.0f) << i;
}

TEST(Kurven, SchreibenUeberTeilDatei) {
  const auto ordner = testclips::ordner();
  const auto m = ordner / "gain_m.f32", o = ordner / "gain_o.f32";
  kurven_schreiben(m, o, {0.0f, 0.5f, 1.0f}, {1.0f});
  std::ifstream datei(m, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(datei)), {});
  ASSERT_EQ(bytes.size(), 12u);
  float mitte = 0;
  // The file is bare 4-byte floats without a header, so the second value starts at byte 4.
  std::memcpy(&mitte, bytes.data() + 4, 4);
  EXPECT_EQ(mitte, 0.5f);
  EXPECT_EQ(std::filesystem::file_size(o), 4u);
  EXPECT_FALSE(std::filesystem::exists(ordner / "gain_m.f32.teil"));
  // The folder "nicht" does not exist, so opening the target must end in an exception and not in a
  // silent loss.
  EXPECT_THROW(kurven_schreiben(ordner / "nicht" / "da.f32", o, {1.0f}, {1.0f}), std::runtime_error);
}

}  // namespace
}  // namespace fieldreel::musik
