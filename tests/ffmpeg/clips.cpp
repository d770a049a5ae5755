/*
 * Gives the ffmpeg tests one scratch folder per process, made on the first ordner() call and
 * deleted at static destruction, and fills it by running ffmpeg with a 60 s limit.
 */
#include "clips.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include "ffmpeg/ffmpeg_lauf.hpp"

namespace fieldreel::testclips {

namespace fs = std::filesystem;

namespace {
struct Ordner {
  fs::path pfad;
  Ordner() {
    pfad = fs::temp_directory_path() / ("fieldreel_ffmpeg_test_" + std::to_string(::getpid()));
    fs::create_directories(pfad);
  }
  ~Ordner() {
    std::error_code fehler;
    fs::remove_all(pfad, fehler);
  }
};
}  // namespace

const fs::path& ordner() {
  static Ordner o;
  return o.pfad;
}

fs::path ffmpeg() { return ffmpeg::find_ffmpeg({}); }

void erzeugen(const std::vector<std::string>& argumente) {
  std::vector<std::string> cmd = {ffmpeg().string(), "-nostdin", "-v", "error", "-y"};
  cmd.insert(cmd.end(), argumente.begin(), argumente.end());
  ffmpeg::FfmpegAusgabe lauf = ffmpeg::ffmpeg_ausgabe(cmd, std::chrono::seconds(60));
  // ASSERT_EQ returns from this function alone, so the calling test or suite setup keeps running
  // after a failure.
  ASSERT_EQ(lauf.code, 0) << lauf.fehler;
}

}  // namespace fieldreel::testclips
