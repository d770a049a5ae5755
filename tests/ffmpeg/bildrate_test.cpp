/*
 * Tests how a framemd5 packet listing is judged for variable frame rate and how a constant rate is
 * then chosen. framemd5_pakete parses the text, pts_takt turns the presentation times of stream 0
 * into sorted steps, and vfr_auswerten derives the finding and the median rate from them. Separate
 * cases cover the ffmpeg command that produces such a listing and the choice and snapping of the
 * target rate.
 */
#include "ffmpeg/bildrate.hpp"

#include <gtest/gtest.h>

#include <string>

namespace fieldreel::ffmpeg {
namespace {

// The head of a real listing (ffmpeg 5.1, "-c copy -f framemd5").
constexpr const char* LISTING_KOPF = R"(#format: frame checksums
#version: 2
#hash: MD5
#extradata 0,                              44, 4db39ff1a1af450e77915513509ce43e
#software: Lavf59.27.100
#tb 0: 1/30000
#media_type 0: video
#codec_id 0: h264
#dimensions 0: 320x240
#sar 0: 1/1
#stream#, dts,        pts, duration,     size, hash
)";

// Writes one packet line for stream 0 per entry, in the order given. Each dts is the pts minus
// 2002, and duration and size are fixed, so only the pts carry the rhythm. An empty kopf gives a
// listing without a time base.
std::string listing(const std::vector<long long>& pts, const char* kopf = LISTING_KOPF) {
  std::string text = kopf;
  for (std::size_t i = 0; i < pts.size(); ++i) {
    text += "0,      " + std::to_string(pts[i] - 2002) + ",          " + std::to_string(pts[i]) +
            ",     1001,     4929, 84cdbc4e349128b1ff371c74bcb062c7\n";
  }
  return text;
}

TEST(Framemd5, ParsesTimeBasesAndPacketsAndSkipsTheRest) {
  std::string text = listing({0, 1001}) +
                     "\n#tb 1: 1/48000\n"
                     "1,        0,          0,     1024,      371, 0123456789abcdef0123456789abcdef\n"
                     "1, x, 0, 1024, 371, abc\n"
                     "1, 0, 0, 1024, 371\n";
  Framemd5 f = framemd5_pakete(text);
  ASSERT_EQ(f.zeitbasen.size(), 2u);
  EXPECT_EQ(f.zeitbasen[0], (std::pair<std::int64_t, std::int64_t>{1, 30000}));
  EXPECT_EQ(f.zeitbasen[1], (std::pair<std::int64_t, std::int64_t>{1, 48000}));
  // Two packets from listing() and one of stream 1; the line with "x" as its dts and the line with
  // only five fields are skipped.
  ASSERT_EQ(f.pakete.size(), 3u);
  EXPECT_EQ(f.pakete[0].dts, -2002);
  EXPECT_EQ(f.pakete[1].pts, 1001);
  EXPECT_EQ(f.pakete[1].dauer, 1001);
  EXPECT_EQ(f.pakete[1].groesse, 4929);
  EXPECT_EQ(f.pakete[2].strom, 1);
}

TEST(Vfr, RhythmSortsTimesOfStreamZeroAndCountsDeviatingSteps) {
  Framemd5 f = framemd5_pakete(listing({2000, 0, 1000, 3001, 6000}) +
                               "1, 0, 500, 1024, 371, 0123456789abcdef0123456789abcdef\n");
  PtsTakt takt = pts_takt(f);
  // The packet of stream 1 has pts 500 and would split the first step if it were not left out.
  EXPECT_EQ(takt.zeiten, (std::vector<std::int64_t>{0, 1000, 2000, 3001, 6000}));
  EXPECT_EQ(takt.abstaende, (std::vector<std::int64_t>{1000, 1000, 1001, 2999}));
  // Steps of 1000 and 1001 pass as equal, since one tick of difference is tolerated; only 2999
  // deviates.
  EXPECT_EQ(takt.abweichend, 1u);
  EXPECT_EQ(pts_takt(framemd5_pakete(listing({0}))).abweichend, 0u);
}

TEST(Vfr, OneTickOfJitterIsStillConstant) {
  VfrBefund b = vfr_auswerten(framemd5_pakete(listing({0, 1000, 2000, 3001, 4000})));
  EXPECT_FALSE(b.vfr);
  ASSERT_TRUE(b.median_fps);
  // The median step of 1000 ticks at 1/30000 s gives 30000 / 1000 = 30.
  EXPECT_DOUBLE_EQ(*b.median_fps, 30.0);
}

TEST(Vfr, FindingsOverPresentationTimes) {
  std::vector<long long> ntsc, unordnung, mikro_jitter, zwei_raten;
  for (int i = 0; i < 300; ++i) ntsc.push_back(i * 1001LL);
  // B-frames: packets arrive out of presentation order; sorting makes it constant.
  for (int i = 0; i < 300; i += 3) {
    for (int k : {0, 2, 1}) unordnung.push_back((i + k) * 1001LL);
  }
  // 1-microsecond time base with ~0.15 ms jitter, as some cameras write.
  const char* kopf_mikro = "#tb 0: 1/1000000\n";
  // (i * 7) % 3 cycles through 0, 1, 2, which shifts the times by 0, 75 and 150 µs. The steps are
  // therefore 33408, 33408 and 33183, so every third one is 225 ticks off the median.
  for (int i = 0; i < 300; ++i) mikro_jitter.push_back(i * 33333LL + ((i * 7) % 3) * 75);
  // The step from frame 149 to 150 is still short, which makes 150 short steps against 149 long
  // ones; the median of all 299 is just the short one.
  for (int i = 0; i < 300; ++i) zwei_raten.push_back(i < 150 ? i * 1001LL : 150 * 1001LL + (i - 150) * 2002LL);

  struct Fall {
    const char* name;
    std::string text;
    bool vfr;
    std::optional<double> median_fps;
  } faelle[] = {
      {"ntsc", listing(ntsc), false, 30000.0 / 1001},
      {"b-frames", listing(unordnung), false, 30000.0 / 1001},
      {"mikro-jitter", listing(mikro_jitter, kopf_mikro), true, std::nullopt},
      {"zwei raten", listing(zwei_raten), true, 30000.0 / 1001},  // 150 short, 149 long gaps
      {"ein paket", listing({0}), false, std::nullopt},
      {"zwei pakete", listing({0, 1001}), false, std::nullopt},
      {"ohne zeitbasis", listing(ntsc, ""), false, std::nullopt},
  };
  for (const auto& fall : faelle) {
    SCOPED_TRACE(fall.name);
    VfrBefund b = vfr_auswerten(framemd5_pakete(fall.text));
    EXPECT_EQ(b.vfr, fall.vfr);
    // A nullopt in the table demands that no median was found, except for "mikro-jitter", whose
    // rate is left unchecked.
    if (fall.median_fps) {
      ASSERT_TRUE(b.median_fps);
      EXPECT_NEAR(*b.median_fps, *fall.median_fps, 1e-9);
    } else if (std::string(fall.name) != "mikro-jitter") {
      EXPECT_FALSE(b.median_fps);
    }
  }
}

TEST(Vfr, CommandCopiesTenSecondsFromTheMiddle) {
  EXPECT_EQ(vfr_befehl("/usr/bin/ffmpeg", "/v/-spiel.mp4", 5400.0),
            (std::vector<std::string>{"/usr/bin/ffmpeg", "-hide_banner", "-v", "error", "-nostdin", "-ss",
                                      "2695.000", "-t", "10", "-i", "/v/-spiel.mp4", "-map", "0:v:0", "-c", "copy",
                                      "-f", "framemd5", "-"}));
  // Index 6 is the value after -ss, half the duration minus 5 s. For 7 s that would be -1.5, so it
  // is held at 0; for 33.3337 s it is 11.66685, written with three decimals.
  EXPECT_EQ(vfr_befehl("ffmpeg", "/v/a.mp4", 7.0)[6], "0.000");
  EXPECT_EQ(vfr_befehl("ffmpeg", "/v/a.mp4", 33.3337)[6], "11.667");
}

TEST(Raster, ChoiceForVariableRateSources) {
  struct Fall {
    double mittel;
    std::optional<double> tbr, median;
    double raster;
  } faelle[] = {
      {29.5, std::nullopt, 30.0, 30.0},
      {50.0, 100.0, std::nullopt, 100.0},
      {50.0, 120.0, std::nullopt, 50.0},     // above twice the average
      {29.9, 29.97, 29.97, 29.9},            // 30000/1001 is only 0.24 % above
      {29.0, 30000.0 / 1001, 30.0, 30.0},    // the largest candidate wins
      {70.0, 150.0, std::nullopt, 70.0},     // above RASTER_MAX_FPS
      {61.0, 120.0, std::nullopt, 120.0},
      {20.0, 19.0, 21.345, 21.345},          // not near a usual rate: three decimals
  };
  for (const auto& fall : faelle) {
    SCOPED_TRACE(fall.mittel);
    EXPECT_NEAR(raster_waehlen(fall.mittel, fall.tbr, fall.median), fall.raster, 1e-9);
  }
}

TEST(Raster, SnappingToUsualRates) {
  // 29.9 is near both 30000/1001 and 30, and the closer rate wins. The exact comparison demands
  // the full quotient, not a rounded 29.97.
  EXPECT_EQ(raster_einrasten(29.9), 30000.0 / 1001);
  EXPECT_EQ(raster_einrasten(30.1), 30.0);
  EXPECT_EQ(raster_einrasten(59.7), 60000.0 / 1001);
  EXPECT_EQ(raster_einrasten(23.9759), 24000.0 / 1001);
  EXPECT_EQ(raster_einrasten(37.12345), 37.123);
  // The highest usual rate and the upper limit must stay equal, so a change to one needs a change
  // to the other.
  EXPECT_EQ(RASTER_RATEN.back(), RASTER_MAX_FPS);
}

}  // namespace
}  // namespace fieldreel::ffmpeg
