#include "shell/videofakten.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include <gtest/gtest.h>

namespace fieldreel::shell {
namespace {

namespace fs = std::filesystem;

class Videofakten : public testing::Test {
 protected:
  void SetUp() override {
    ordner_ = fs::path(testing::TempDir()) / ("videofakten_" + std::to_string(::getpid()));
    fs::remove_all(ordner_);
    fs::create_directories(ordner_);
  }
  void TearDown() override { fs::remove_all(ordner_); }

  fs::path ordner_;
};

TEST_F(Videofakten, GibtGroesseZeitUndBytes) {
  const fs::path clip = ordner_ / "Spiel.MP4";
  const std::string befehl = "ffmpeg -hide_banner -loglevel error -f lavfi -i color=size=1920x1080:rate=25 -t 0.2 "
                             "-c:v libx264 -preset ultrafast -pix_fmt yuv420p '" + clip.string() + "'";
  ASSERT_EQ(std::system(befehl.c_str()), 0);
  const auto fakten = video_fakten("ffmpeg", clip.string());
  ASSERT_TRUE(fakten.is_object()) << fakten.dump();
  EXPECT_EQ(fakten.at("breite"), 1920);
  EXPECT_EQ(fakten.at("hoehe"), 1080);
  EXPECT_EQ(fakten.at("bytes").get<std::uintmax_t>(), fs::file_size(clip));
  const std::string mtime = fakten.at("mtime").get<std::string>();
  EXPECT_EQ(mtime.size(), 19u) << mtime;
  EXPECT_EQ(mtime[10], 'T') << mtime;
}

// What the page may send instead of a video: each gives null without a hang.
TEST_F(Videofakten, KeinVideoGibtNull) {
  std::ofstream(ordner_ / "notiz.txt") << "kein Video\n";
  ASSERT_EQ(::mkfifo((ordner_ / "fifo.mp4").c_str(), 0600), 0);
  fs::create_directories(ordner_ / "ordner.mp4");
  struct Fall {
    std::string pfad;
    const char* grund;
  };
  const Fall faelle[] = {
      {(ordner_ / "notiz.txt").string(), "Textdatei"},
      {(ordner_ / "fifo.mp4").string(), "FIFO: würde die Probe aufhalten"},
      {"/dev/zero", "Gerät"},
      {(ordner_ / "ordner.mp4").string(), "Ordner"},
      {(ordner_ / "fehlt.mp4").string(), "fehlt"},
      {"notiz.txt", "relativer Pfad"},
      {"", "leer"},
  };
  for (const auto& fall : faelle) EXPECT_TRUE(video_fakten("ffmpeg", fall.pfad).is_null()) << fall.grund;
}

// An ffmpeg that never answers is ended at the limit.
TEST_F(Videofakten, HaengendesFfmpegGibtNullNachDemLimit) {
  const fs::path schlaefer = ordner_ / "ffmpeg";
  std::ofstream(schlaefer) << "#!/bin/sh\nexec sleep 600\n";
  fs::permissions(schlaefer, fs::perms::owner_all);
  std::ofstream(ordner_ / "clip.mp4") << "x";
  EXPECT_TRUE(video_fakten(schlaefer, (ordner_ / "clip.mp4").string(), std::chrono::milliseconds(300)).is_null());
}

}  // namespace
}  // namespace fieldreel::shell
