/*
 * Probes real clips with ffmpeg and checks the results, the cache and the errors. SetUpTestSuite
 * makes the clips once, in an order that matters because the rotated one is copied from clip_.
 * Each test gets a fresh ProbeCache, so ffmpeg_laeufe() counts that test's own runs. probe_quelle
 * and quelle_fuer_schnitt go through the cache, while the light probes take no cache and answer
 * with an empty optional when they find nothing.
 */
#include "ffmpeg/quellen_probe.hpp"

#include <gtest/gtest.h>

#include <clocale>

#include "clips.hpp"
#include "ffmpeg/ffmpeg_lauf.hpp"

namespace fieldreel::ffmpeg {
namespace {

namespace fs = std::filesystem;

// Clips made once for all tests of this suite.
class QuellenProbe : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    const fs::path& o = testclips::ordner();
    clip_ = o / "clip.mp4";
    testclips::erzeugen({"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=30000/1001:duration=2", "-f", "lavfi", "-i",
                         "sine=duration=2", "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p",
                         "-color_range", "tv", "-colorspace", "bt709", "-color_primaries", "bt709", "-color_trc",
                         "bt709", "-c:a", "aac", "-shortest", clip_.string()});
    gedreht_ = o / "gedreht.mp4";
    // Stream copy leaves the encoded 320x240 pictures untouched and adds a rotation tag, which
    // ffmpeg applies on decoding.
    testclips::erzeugen({"-i", clip_.string(), "-c", "copy", "-metadata:s:v:0", "rotate=90", gedreht_.string()});
    // Presentation times that jitter by a few milliseconds on a microsecond time base.
    vfr_ = o / "vfr.mp4";
    // Frame N is due at N/30 s, moved by up to 3 ms either way. Passthrough and the 1000000
    // timescale keep these small shifts; a fixed frame rate or a coarse time base would flatten
    // them.
    testclips::erzeugen({"-f", "lavfi", "-i", "testsrc2=size=160x120:rate=30:duration=3", "-vf",
                         "setpts='(N/30+0.003*sin(N*1.7))/TB'", "-vsync", "passthrough", "-c:v", "libx264", "-preset",
                         "ultrafast", "-video_track_timescale", "1000000", vfr_.string()});
    ton_ = o / "ton.m4a";
    testclips::erzeugen({"-f", "lavfi", "-i", "sine=duration=1", "-c:a", "aac", ton_.string()});
  }

  static inline fs::path clip_, gedreht_, vfr_, ton_;
  ProbeCache cache_;
  fs::path ffmpeg_ = testclips::ffmpeg();
};

TEST_F(QuellenProbe, ProbesARealClip) {
  ProbeErgebnis e = cache_.probe_quelle(ffmpeg_, clip_);
  EXPECT_EQ(e.breite, 320);
  EXPECT_EQ(e.hoehe, 240);
  EXPECT_EQ(e.fps, 30000.0 / 1001.0);
  ASSERT_TRUE(e.dauer);
  EXPECT_NEAR(*e.dauer, 2.0, 0.1);
  EXPECT_TRUE(e.hat_ton);
  EXPECT_EQ(e.video_codec, "h264");
  EXPECT_EQ(e.ton_codec, "aac");
  EXPECT_EQ(e.farbe.range, "tv");
  EXPECT_EQ(e.farbe.space, "bt709");
  // probe_quelle leaves the variable-rate question open; quelle_fuer_schnitt is the call that
  // fills vfr in.
  EXPECT_FALSE(e.vfr);
  ASSERT_TRUE(e.bitrate_kbps);
  EXPECT_GT(*e.bitrate_kbps, 0);
}

// GTK sets the process locale from the environment; under de_DE a locale-bound
// reader would take "29.97" for 29 and "00:00:02.00" for nothing.
TEST_F(QuellenProbe, ProbesTheSameUnderAGermanLocale) {
  // Copied because a later setlocale call may overwrite the returned string.
  const std::string vorher = std::setlocale(LC_ALL, nullptr);
  if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr) GTEST_SKIP() << "de_DE.UTF-8 fehlt (scripts/setup.sh erzeugt es)";
  ProbeErgebnis e = cache_.probe_quelle(ffmpeg_, clip_);
  // Put back before the checks, since a failed ASSERT returns from the test and would leave the
  // locale changed for later ones.
  std::setlocale(LC_ALL, vorher.c_str());
  EXPECT_EQ(e.fps, 30000.0 / 1001.0);
  ASSERT_TRUE(e.dauer);
  EXPECT_NEAR(*e.dauer, 2.0, 0.1);
  ASSERT_TRUE(e.bitrate_kbps);
  EXPECT_GT(*e.bitrate_kbps, 0);
}

TEST_F(QuellenProbe, ARotatedRecordingReportsTheSizeFfmpegDecodes) {
  ProbeErgebnis e = cache_.probe_quelle(ffmpeg_, gedreht_);
  // One decoded grey frame has width × height bytes.
  FfmpegAusgabe bild = ffmpeg_ausgabe({ffmpeg_.string(), "-v", "error", "-nostdin", "-i", ffmpeg_pfad(gedreht_),
                                       "-frames:v", "1", "-pix_fmt", "gray", "-f", "rawvideo", "-"},
                                      std::chrono::seconds(60));
  ASSERT_EQ(bild.code, 0) << bild.fehler;
  ASSERT_TRUE(e.breite && e.hoehe);
  EXPECT_EQ(*e.breite, 240);
  EXPECT_EQ(*e.hoehe, 320);
  // 240 x 320 grey pixels are 76800 bytes. The byte count alone would also fit 320x240, so it
  // needs the width and height checks above.
  EXPECT_EQ(bild.ausgabe.size(), static_cast<std::size_t>(*e.breite * *e.hoehe));
  EXPECT_EQ(probe_video_size(ffmpeg_, gedreht_), std::make_pair(240, 320));
}

TEST_F(QuellenProbe, CacheHoldsUntilTheFileIsTouched) {
  ProbeErgebnis erste = cache_.probe_quelle(ffmpeg_, clip_);
  erste.breite = 1;  // the caller's own copy
  ProbeErgebnis zweite = cache_.probe_quelle(ffmpeg_, clip_);
  EXPECT_EQ(cache_.ffmpeg_laeufe(), 1u);
  // Would be 1 if the cache handed out its own entry.
  EXPECT_EQ(zweite.breite, 320);

  fs::path kopie = testclips::ordner() / "beruehrt.mp4";
  fs::copy_file(clip_, kopie, fs::copy_options::overwrite_existing);
  cache_.probe_quelle(ffmpeg_, kopie);
  EXPECT_EQ(cache_.ffmpeg_laeufe(), 2u);
  // The content is unchanged; a one-second shift of the modification time is enough to force a new
  // run, and the call after that is served from the cache again.
  fs::last_write_time(kopie, fs::last_write_time(kopie) + std::chrono::seconds(1));
  cache_.probe_quelle(ffmpeg_, kopie);
  EXPECT_EQ(cache_.ffmpeg_laeufe(), 3u);
  cache_.probe_quelle(ffmpeg_, kopie);
  EXPECT_EQ(cache_.ffmpeg_laeufe(), 3u);
}

// ffmpeg would read -i.mp4 as an option and concat: or file: as a protocol if the name were passed
// bare.
TEST_F(QuellenProbe, NamesThatLookLikeOptionsOrProtocolsAreFiles) {
  for (const char* name : {"-i.mp4", "concat:a.mp4", "file:b.mp4", "a b ü.mp4"}) {
    SCOPED_TRACE(name);
    fs::path ziel = testclips::ordner() / name;
    fs::copy_file(clip_, ziel, fs::copy_options::overwrite_existing);
    EXPECT_EQ(cache_.probe_quelle(ffmpeg_, ziel).breite, 320);
  }
}

TEST_F(QuellenProbe, UnreadableSourcesFail) {
  struct Fall {
    fs::path quelle;
    const char* text;
  } faelle[] = {
      {testclips::ordner() / "fehlt.mp4", "Quelle nicht lesbar (Datei nicht gefunden)"},
      {ton_, "Quelle nicht lesbar (kein Videostrom)"},
  };
  for (const auto& fall : faelle) {
    try {
      cache_.probe_quelle(ffmpeg_, fall.quelle);
      ADD_FAILURE() << "kein Fehler: " << fall.quelle;
    } catch (const RenderFehler& fehler) {
      EXPECT_EQ(fehler.code, "render_fehler");
      EXPECT_EQ(fehler.text, fall.text);
    }
  }
  // Nothing is cached for a source without video: the next try runs ffmpeg again.
  std::size_t vorher = cache_.ffmpeg_laeufe();
  EXPECT_THROW(cache_.probe_quelle(ffmpeg_, ton_), RenderFehler);
  EXPECT_EQ(cache_.ffmpeg_laeufe(), vorher + 1);
}

TEST_F(QuellenProbe, VariableRateTestAndRaster) {
  ProbeErgebnis konstant = cache_.quelle_fuer_schnitt(ffmpeg_, clip_);
  EXPECT_EQ(konstant.vfr, false);
  EXPECT_EQ(konstant.fps, 30000.0 / 1001.0);
  // At a constant rate the mean rate and the chosen one coincide.
  EXPECT_EQ(konstant.fps_mittel, konstant.fps);

  ProbeErgebnis variabel = cache_.quelle_fuer_schnitt(ffmpeg_, vfr_);
  EXPECT_EQ(variabel.vfr, true);
  ASSERT_TRUE(variabel.fps && variabel.fps_mittel);
  // A rate below the mean would have fewer slots than frames, so fps may not be lower than
  // fps_mittel.
  EXPECT_GE(*variabel.fps, *variabel.fps_mittel);
  EXPECT_NEAR(*variabel.fps, 30.0, 0.5);
  std::size_t laeufe = cache_.ffmpeg_laeufe();
  // quelle_fuer_schnitt has already stored the answer for this file, so no ffmpeg run is added.
  EXPECT_TRUE(cache_.vfr_pruefen(ffmpeg_, vfr_, variabel.dauer));
  EXPECT_EQ(cache_.ffmpeg_laeufe(), laeufe);
}

TEST_F(QuellenProbe, LightProbes) {
  EXPECT_EQ(probe_video_size(ffmpeg_, clip_), std::make_pair(320, 240));
  ASSERT_TRUE(probe_video_fps(ffmpeg_, clip_));
  // 29.97 stays as printed here, unlike the 30000/1001 from probe_quelle.
  EXPECT_NEAR(*probe_video_fps(ffmpeg_, clip_), 29.97, 1e-9);
  EXPECT_FALSE(probe_video_size(ffmpeg_, ton_));
  // A missing file gives an empty result here, where probe_quelle throws.
  EXPECT_FALSE(probe_video_fps(ffmpeg_, testclips::ordner() / "fehlt.mp4"));
}

}  // namespace
}  // namespace fieldreel::ffmpeg
