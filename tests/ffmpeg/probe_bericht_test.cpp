/*
 * Feeds fixed ffmpeg reports to the parsers and compares the fields they extract, so no program or
 * media file is needed. probe_auswerten builds the full result and skips cover pictures, while
 * video_groesse_aus_bericht and video_fps_aus_bericht read the video lines with simpler rules.
 * Values a report does not give stay empty optionals instead of zero. The rate helpers
 * ntsc_normalisieren, fps_bruch and fps_text are tested on plain numbers at the end.
 */
#include "ffmpeg/probe_bericht.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace fieldreel::ffmpeg {
namespace {

// Stream reports as ffmpeg 5.1 prints them (some lines shortened, some edited
// to the case under test).
constexpr const char* BERICHT_MP4 = R"(Input #0, mov,mp4,m4a,3gp,3g2,mj2, from '/tmp/a.mp4':
  Metadata:
    major_brand     : isom
    encoder         : Lavf59.27.100
  Duration: 00:00:01.00, start: 0.000000, bitrate: 399 kb/s
  Stream #0:0[0x1](und): Video: h264 (High) (avc1 / 0x31637661), yuv420p(progressive), 320x240 [SAR 1:1 DAR 4:3], 307 kb/s, 29.97 fps, 29.97 tbr, 30k tbn (default)
    Metadata:
      handler_name    : VideoHandler
  Stream #0:1[0x2](und): Audio: aac (LC) (mp4a / 0x6134706D), 44100 Hz, mono, fltp, 70 kb/s (default)
At least one output file must be specified
)";

// The cover has a size and a rate of its own, so a parser that took the first video line would
// report 64x64 at 25 fps.
constexpr const char* BERICHT_COVER_ZUERST = R"(Input #0, matroska,webm, from '/tmp/c.mkv':
  Duration: 01:02:03.50, start: 0.044000, bitrate: 369 kb/s
  Stream #0:0: Video: png (MPNG / 0x474E504D), rgb24(pc), 64x64 [SAR 1:1 DAR 1:1], 25 fps, 25 tbr, 1k tbn (attached pic)
  Stream #0:1: Video: hevc (Main 10), yuv420p10le(tv, bt2020nc/bt2020/arib-std-b67), 1920x1080 [SAR 1:1 DAR 16:9], 50 fps, 50 tbr, 1k tbn (default)
  Stream #0:2: Audio: AAC (LC), 48000 Hz, stereo, fltp (default)
)";

// Both streams carry a rotation, -90 for the video and 180 for the audio, so a reader that ignored
// the stream boundary could pick up the wrong one.
constexpr const char* BERICHT_DREHUNG = R"(  Duration: 00:00:01.00, start: 0.000000, bitrate: 290 kb/s
  Stream #0:0[0x1](und): Video: h264 (High) (avc1 / 0x31637661), yuv420p(tv, bt470bg/bt470bg/smpte170m, progressive), 320x240 [SAR 4:3 DAR 16:9], 287 kb/s, 25 fps, 25 tbr, 12800 tbn (default)
    Metadata:
      handler_name    : VideoHandler
    Side data:
      displaymatrix: rotation of -90.00 degrees
  Stream #0:1[0x2](und): Audio: aac (LC) (mp4a / 0x6134706D), 48000 Hz, stereo, fltp, 128 kb/s (default)
    Side data:
      displaymatrix: rotation of 180.00 degrees
)";

std::string video_bericht(const std::string& zeile) {
  return "  Duration: N/A, start: 0.000000, bitrate: N/A\n  Stream #0:0: Video: " + zeile + "\n";
}

TEST(ProbeAuswerten, ReadsAnOrdinaryRecording) {
  auto e = probe_auswerten(BERICHT_MP4);
  ASSERT_TRUE(e);
  EXPECT_EQ(e->breite, 320);
  EXPECT_EQ(e->hoehe, 240);
  // The printed 29.97 is a rounded form of 30000/1001 and comes back as the exact ratio.
  EXPECT_EQ(e->fps, 30000.0 / 1001.0);
  EXPECT_EQ(e->tbr, 30000.0 / 1001.0);
  EXPECT_DOUBLE_EQ(*e->dauer, 1.0);
  EXPECT_EQ(e->bitrate_kbps, 399);
  EXPECT_TRUE(e->hat_ton);
  EXPECT_EQ(e->video_codec, "h264");
  EXPECT_EQ(e->ton_codec, "aac");
  EXPECT_EQ(e->sar, "1:1");
  EXPECT_EQ(e->farbe.pix_fmt, "yuv420p");
  // The brackets after yuv420p hold just progressive, a field order, which must not be taken for a
  // range or colour space.
  EXPECT_FALSE(e->farbe.range);
  EXPECT_FALSE(e->farbe.space);
  EXPECT_FALSE(e->vfr);
  EXPECT_FALSE(e->drehung_grad);
}

TEST(ProbeAuswerten, ACoverPictureFirstDoesNotCount) {
  auto e = probe_auswerten(BERICHT_COVER_ZUERST);
  ASSERT_TRUE(e);
  EXPECT_EQ(e->breite, 1920);
  EXPECT_EQ(e->hoehe, 1080);
  EXPECT_EQ(e->fps, 50.0);
  EXPECT_EQ(e->video_codec, "hevc");
  EXPECT_EQ(e->ton_codec, "aac");
  // 3600 s for the hour, 120 s for the two minutes, plus 3.5 s.
  EXPECT_DOUBLE_EQ(*e->dauer, 3723.5);
  EXPECT_EQ(e->farbe.pix_fmt, "yuv420p10le");
  // tv is the range; the slash-separated part gives space, primaries and transfer in that order.
  EXPECT_EQ(e->farbe.range, "tv");
  EXPECT_EQ(e->farbe.space, "bt2020nc");
  EXPECT_EQ(e->farbe.primaries, "bt2020");
  EXPECT_EQ(e->farbe.trc, "arib-std-b67");
}

// An empty report, audio with a cover picture, and a bare error message give no result at all, not
// one with empty fields.
TEST(ProbeAuswerten, NoVideoStreamGivesNothing) {
  EXPECT_FALSE(probe_auswerten(""));
  EXPECT_FALSE(probe_auswerten("  Stream #0:0: Audio: mp3, 44100 Hz, stereo, fltp, 128 kb/s\n"
                               "  Stream #0:1: Video: mjpeg (Baseline), yuvj420p(pc, bt470bg/unknown/unknown), "
                               "500x500, 90k tbr, 90k tbn (attached pic)\n"));
  EXPECT_FALSE(probe_auswerten("/tmp/x.mp4: No such file or directory\n"));
}

TEST(ProbeAuswerten, UhdAt5994WithColourFields) {
  auto e = probe_auswerten(video_bericht(
      "h264 (High) (avc1 / 0x31637661), yuv420p(tv, bt470bg/bt470bg/smpte170m, progressive), 3840x2160 "
      "[SAR 1:1 DAR 16:9], 99941 kb/s, 59.94 fps, 59.94 tbr, 60k tbn (default)"));
  ASSERT_TRUE(e);
  EXPECT_EQ(e->breite, 3840);
  EXPECT_EQ(e->hoehe, 2160);
  EXPECT_EQ(e->fps, 60000.0 / 1001.0);
  EXPECT_EQ(e->farbe.range, "tv");
  EXPECT_EQ(e->farbe.space, "bt470bg");
  EXPECT_EQ(e->farbe.primaries, "bt470bg");
  EXPECT_EQ(e->farbe.trc, "smpte170m");
  EXPECT_FALSE(e->dauer);
  EXPECT_FALSE(e->bitrate_kbps);
  EXPECT_FALSE(e->hat_ton);
}

// Rates of 0.50 and 1000 are refused and 25 tbr stands in for a missing fps, whereas 90k tbr is
// dropped. A single colour name such as bt709 fills space, primaries and transfer; in a triple,
// unknown and reserved leave their own place empty. Field-order words and Weird_Word are ignored.
TEST(ProbeAuswerten, RatesAndColourFromTheVideoLine) {
  struct Fall {
    const char* zeile;
    std::optional<double> fps;
    std::optional<double> tbr;
    std::optional<std::string> range, space, primaries, trc;
  } faelle[] = {
      {"h264, yuv420p, 640x480, 0.50 fps, 0.50 tbr, 1k tbn", std::nullopt, std::nullopt},
      {"h264, yuv420p, 640x480, 1000 fps, 1000 tbr, 1k tbn", std::nullopt, std::nullopt},
      {"h264, yuv420p, 640x480, 25 tbr, 1k tbn", 25.0, 25.0},
      {"h264, yuv420p, 640x480, 23.98 fps, 23.98 tbr, 24k tbn", 24000.0 / 1001.0, 24000.0 / 1001.0},
      {"h264, yuv420p, 640x480, 119.88 fps, 120 tbr, 90k tbn", 120000.0 / 1001.0, 120.0},
      {"h264, yuv420p, 640x480, 29.5 fps, 90k tbr, 90k tbn", 29.5, std::nullopt},
      {"h264 (High), yuvj420p(pc, bt709), 640x480, 30 fps", 30.0, std::nullopt, "pc", "bt709", "bt709", "bt709"},
      {"h264, yuv420p(tv, unknown/bt709/reserved, top first), 640x480, 30 fps", 30.0, std::nullopt, "tv",
       std::nullopt, "bt709", std::nullopt},
      {"mpeg2video (Main), yuv420p(tv, top coded first (swapped)), 720x576, 25 fps", 25.0, std::nullopt, "tv"},
      {"h264, yuv420p(tv, unknown, Weird_Word), 640x480, 30 fps", 30.0, std::nullopt, "tv"},
  };
  for (const auto& fall : faelle) {
    SCOPED_TRACE(fall.zeile);
    auto e = probe_auswerten(video_bericht(fall.zeile));
    ASSERT_TRUE(e);
    EXPECT_EQ(e->fps, fall.fps);
    EXPECT_EQ(e->tbr, fall.tbr);
    EXPECT_EQ(e->farbe.range, fall.range);
    EXPECT_EQ(e->farbe.space, fall.space);
    EXPECT_EQ(e->farbe.primaries, fall.primaries);
    EXPECT_EQ(e->farbe.trc, fall.trc);
    EXPECT_EQ(e->breite.has_value(), true);
  }
}

// 0x31637661, 1x2 and 123456x7 have the shape of a size and are passed over before 1280x720. A SAR
// of 0:1 describes no pixel shape, so it is left empty.
TEST(ProbeAuswerten, SizeIsTheFirstStandalonePairAndSarNeedsPositiveNumbers) {
  auto e = probe_auswerten(video_bericht("h264 (avc1 / 0x31637661), yuv420p, 1x2, 123456x7, 1280x720 [SAR 0:1 DAR 0:1], 25 fps"));
  ASSERT_TRUE(e);
  EXPECT_EQ(e->breite, 1280);
  EXPECT_EQ(e->hoehe, 720);
  EXPECT_FALSE(e->sar);
}

// A quarter turn makes width and height trade places, 320x240 to 240x320, and the pixel shape
// turns with them, 4:3 to 3:4.
TEST(ProbeAuswerten, AQuarterTurnSwapsTheSize) {
  auto e = probe_auswerten(BERICHT_DREHUNG);
  ASSERT_TRUE(e);
  EXPECT_EQ(e->drehung_grad, -90);
  EXPECT_EQ(e->breite, 240);
  EXPECT_EQ(e->hoehe, 320);
  EXPECT_EQ(e->sar, "3:4");
  // The audio stream's side data belongs to the audio stream, not the video.
  std::string halb = std::string(BERICHT_DREHUNG);
  // find hits the first -90.00, the video's, and both texts are 6 characters long. A half turn
  // keeps 320 as the width.
  halb.replace(halb.find("-90.00"), 6, "180.00");
  auto h = probe_auswerten(halb);
  ASSERT_TRUE(h);
  EXPECT_EQ(h->breite, 320);
  EXPECT_EQ(video_groesse_aus_bericht(BERICHT_DREHUNG), std::make_pair(240, 320));
}

TEST(ProbeAuswerten, JsonHasNullForAbsentMembers) {
  auto e = probe_auswerten(BERICHT_MP4);
  ASSERT_TRUE(e);
  nlohmann::json json = probe_json(*e);
  EXPECT_EQ(json["breite"], 320);
  EXPECT_TRUE(json["vfr"].is_null());
  EXPECT_TRUE(json["farbe"]["range"].is_null());
  EXPECT_EQ(json["farbe"]["pix_fmt"], "yuv420p");
  EXPECT_EQ(json["hat_ton"], true);
}

TEST(LeichteProbe, FirstVideoLineGivesSizeAndAcceptedRate) {
  EXPECT_EQ(video_groesse_aus_bericht(BERICHT_MP4), std::make_pair(320, 240));
  // The light probe keeps the printed 29.97 and does not turn it into 30000/1001.
  EXPECT_EQ(video_fps_aus_bericht(BERICHT_MP4), 29.97);
  // The light probe takes the first "Video:" line, cover or not; its 25 fps is accepted.
  EXPECT_EQ(video_groesse_aus_bericht(BERICHT_COVER_ZUERST), std::make_pair(64, 64));
  // The first line's 1000 fps is refused and the search goes on to the next video line, giving 12.
  EXPECT_EQ(video_fps_aus_bericht("Stream #0:0: Video: h264, 10x10, 1000 fps\nStream #0:1: Video: h264, 10x10, 12 fps\n"),
            12.0);
  EXPECT_FALSE(video_fps_aus_bericht("Stream #0:0: Video: h264, 10x10, 0.5 fps\n"));
  EXPECT_FALSE(video_groesse_aus_bericht("Stream #0:0: Audio: aac\n"));
}

// A rate snaps when it lies very near an NTSC ratio or is its two-decimal form: 23.9764 is about
// 0.0004 from 24000/1001, and 23.98 is that ratio rounded. 29.971 is about 0.001 from 30000/1001
// and stays.
TEST(Bildrate, NtscRatesBecomeExact) {
  struct Fall {
    double ein, aus;
  } faelle[] = {{23.976, 24000.0 / 1001}, {23.9764, 24000.0 / 1001}, {23.98, 24000.0 / 1001},
                {29.97, 30000.0 / 1001},  {59.9404, 60000.0 / 1001}, {119.88, 120000.0 / 1001},
                {29.971, 29.971},         {25, 25},                  {59.95, 59.95}};
  for (const auto& fall : faelle) EXPECT_EQ(ntsc_normalisieren(fall.ein), fall.aus) << fall.ein;
}

// 29.97 is exactly 2997/100, so it does not become 30000/1001 here; normalising has to come first.
// For pi, 355/113 is the closest fraction with a denominator up to 1001. A denominator of 1 is
// left out of the text.
TEST(Bildrate, FractionWithDenominatorAtMost1001) {
  struct Fall {
    double fps;
    Bruch bruch;
    const char* text;
  } faelle[] = {
      {30000.0 / 1001, {30000, 1001}, "30000/1001"}, {24000.0 / 1001, {24000, 1001}, "24000/1001"},
      {60000.0 / 1001, {60000, 1001}, "60000/1001"}, {25.0, {25, 1}, "25"},
      {29.97, {2997, 100}, "2997/100"},              {12.5, {25, 2}, "25/2"},
      {120.0, {120, 1}, "120"},                      {M_PI, {355, 113}, "355/113"},
  };
  for (const auto& fall : faelle) {
    SCOPED_TRACE(fall.text);
    EXPECT_EQ(fps_bruch(fall.fps), fall.bruch);
    EXPECT_EQ(fps_text(fall.fps), fall.text);
  }
}

}  // namespace
}  // namespace fieldreel::ffmpeg
