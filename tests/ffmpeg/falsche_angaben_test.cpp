// A recording's own tags can say anything: ffmpeg prints them verbatim in the
// report every probe reads. Recordings made here carry tags that imitate a
// duration, a stream line or a rotation; every probe still reports what the
// file holds: 320×240 at 25 fps, about 3 s, no rotation.

#include <gtest/gtest.h>

#include "clips.hpp"
#include "ffmpeg/quellen_probe.hpp"

namespace fieldreel::ffmpeg {
namespace {

namespace fs = std::filesystem;

struct Fall {
  const char* name;
  std::vector<std::string> tags;  // ffmpeg arguments that set them
  const char* grund;
};

const std::vector<Fall>& faelle() {
  static const std::vector<Fall> liste = {
      {"kommentar.mp4", {"-metadata", "comment=Duration: 10:00:00.00, Video: 16x16"},
       "a duration and a size in the file's comment"},
      {"titel.mp4", {"-metadata", "title=Stream #0:0: Video: h264, yuv420p, 64x48, 5 fps"},
       "a whole stream line as the title"},
      {"zeilen.mkv",
       {"-metadata", "comment=a\n  Duration: 10:00:00.00, start: 0.0, bitrate: 1 kb/s\n"
                     "  Stream #0:0: Video: h264, yuv420p, 64x48, 5 fps",
        "-metadata:s:v:0", "title=x\n  Stream #0:0: Video: h264, yuv420p, 64x48, 5 fps\n"
                           "    Side data:\n      displaymatrix: rotation of -90.00 degrees"},
       "a many-line tag whose further lines look like the report's own, at its indentation"},
  };
  return liste;
}

class FalscheAngaben : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    for (const Fall& fall : faelle()) {
      std::vector<std::string> argumente = {"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25:duration=3",
                                            "-f", "lavfi", "-i", "sine=duration=3", "-c:v", "libx264",
                                            "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac"};
      argumente.insert(argumente.end(), fall.tags.begin(), fall.tags.end());
      argumente.push_back((testclips::ordner() / fall.name).string());
      testclips::erzeugen(argumente);
    }
  }
  fs::path ffmpeg_ = testclips::ffmpeg();
};

TEST_F(FalscheAngaben, JedeProbeLiestDieDateiNichtIhreTags) {
  for (const Fall& fall : faelle()) {
    SCOPED_TRACE(std::string(fall.name) + ": " + fall.grund);
    const fs::path quelle = testclips::ordner() / fall.name;
    ProbeCache cache;
    const ProbeErgebnis e = cache.quelle_fuer_schnitt(ffmpeg_, quelle);
    EXPECT_EQ(e.breite, 320);
    EXPECT_EQ(e.hoehe, 240);
    EXPECT_EQ(e.fps, 25.0);
    ASSERT_TRUE(e.dauer);
    EXPECT_NEAR(*e.dauer, 3.0, 0.1);
    EXPECT_FALSE(e.drehung_grad);
    EXPECT_EQ(probe_video_size(ffmpeg_, quelle), std::make_pair(320, 240));
    EXPECT_EQ(probe_video_fps(ffmpeg_, quelle), 25.0);
  }
}

}  // namespace
}  // namespace fieldreel::ffmpeg
