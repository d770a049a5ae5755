// The match sound along the virtual axis of several recordings: each stretch
// read from the file that lies there, in the file's own time, silence between.

#include <gtest/gtest.h>

#include <cmath>

#include "ffmpeg/ffmpeg_lauf.hpp"
#include "ffmpeg_hilfe.hpp"
#include "music/achsen_ton.hpp"
#include "render_medien.hpp"

namespace fieldreel::musik {
namespace {

namespace fs = std::filesystem;

constexpr int RATE = 16000;

// A recording of `dauer_s` whose sound is silent, then a tone from `ton_ab_s` on.
fs::path aufnahme(const fs::path& ordner, const std::string& name, int dauer_s, int ton_ab_s) {
  const fs::path ziel = ordner / name;
  const std::string d = std::to_string(dauer_s);
  testhilfe::medien_erzeugen({"-f", "lavfi", "-i", "color=c=gray:s=64x36:r=10:d=" + d, "-f", "lavfi", "-i",
                              "sine=frequency=500:sample_rate=48000:duration=" + d + ",volume=enable='lt(t," +
                                  std::to_string(ton_ab_s) + ")':volume=0",
                              "-c:v", "libx264", "-preset", "ultrafast", "-c:a", "pcm_s16le", "-shortest", ziel.string()});
  return ziel;
}

double pegel(const std::vector<double>& proben, double von_s, double bis_s) {
  const auto a = static_cast<std::size_t>(von_s * RATE);
  const auto b = static_cast<std::size_t>(bis_s * RATE);
  double summe = 0;
  for (std::size_t i = a; i < b && i < proben.size(); ++i) summe += proben[i] * proben[i];
  return std::sqrt(summe / static_cast<double>(b - a));
}

TEST(AchsenTon, LiestJedeDateiInIhrerZeitUndStilleDazwischen) {
  const fs::path ordner = testhilfe::neuer_ordner("achsen_ton");
  render::VirtuelleAchse achse;
  // File 1 on the axis 0–4 s (tone from its second 2), file 2 at 10–14 s (tone from its second 1).
  achse.dateien = {{aufnahme(ordner, "eins.mov", 4, 2), 0, 4, 0}, {aufnahme(ordner, "zwei.mov", 4, 1), 10, 14, 0}};
  const fs::path ffmpeg = ffmpeg::find_ffmpeg({});
  const std::vector<double> proben = achsen_ton_lesen(ffmpeg, achse, 1, 13, RATE);
  ASSERT_EQ(proben.size(), static_cast<std::size_t>(12 * RATE));
  // Times below are relative to the stretch's start at 1 s on the axis.
  EXPECT_LT(pegel(proben, 0.1, 0.9), 0.01) << "file 1 before its tone";
  EXPECT_GT(pegel(proben, 1.1, 2.9), 0.05) << "file 1 with its tone";
  EXPECT_LT(pegel(proben, 3.1, 8.9), 0.001) << "the gap between the files";
  EXPECT_LT(pegel(proben, 9.1, 9.9), 0.01) << "file 2 before its tone, read from its own start";
  EXPECT_GT(pegel(proben, 10.1, 11.9), 0.05) << "file 2 with its tone";
}

}  // namespace
}  // namespace fieldreel::musik
