#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/belegungen.hpp"
#include "test_ordner.hpp"

namespace fieldreel::test {
namespace {

namespace fs = std::filesystem;

class BelegungenTest : public TestOrdner {
 protected:
  void SetUp() override {
    TestOrdner::SetUp();
    std::ofstream(datei()) << "x";
  }
  fs::path datei() const { return wurzel_ / "A.mp4"; }

  platform::Belegungen belegungen_;
};

// A hold is on the file, not on a name: it follows a link and a rename, and
// ends with its owner, however many holds there were.
TEST_F(BelegungenTest, HaltFolgtDerDateiUndEndetMitDemBesitzer) {
  fs::create_symlink(datei(), wurzel_ / "Verweis.mp4");
  {
    platform::Belegung erste = belegungen_.halten(wurzel_ / "Verweis.mp4");
    ASSERT_TRUE(erste.haelt());
    EXPECT_TRUE(belegungen_.ist_belegt(datei()));
    fs::rename(datei(), wurzel_ / "B.mp4");
    EXPECT_TRUE(belegungen_.ist_belegt(wurzel_ / "B.mp4"));
    fs::rename(wurzel_ / "B.mp4", datei());

    const int fd = ::open(datei().c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    platform::Belegung zweite = belegungen_.halten_offen(fd);
    ::close(fd);
    platform::Belegung verschoben = std::move(zweite);
    EXPECT_FALSE(zweite.haelt());
    erste = platform::Belegung();
    EXPECT_TRUE(belegungen_.ist_belegt(datei())) << "the moved hold still holds";
  }
  EXPECT_FALSE(belegungen_.ist_belegt(datei()));
  EXPECT_FALSE(belegungen_.halten(wurzel_ / "Fehlt.mp4").haelt());
}

TEST_F(BelegungenTest, WennFreiLaeuftNurOhneHalt) {
  int gelaufen = 0;
  const std::vector<fs::path> dateien{wurzel_ / "Fehlt.mp4", datei()};
  {
    const platform::Belegung halt = belegungen_.halten(datei());
    EXPECT_FALSE(belegungen_.wenn_frei(dateien, [&] { ++gelaufen; }));
    EXPECT_EQ(gelaufen, 0);
  }
  EXPECT_TRUE(belegungen_.wenn_frei(dateien, [&] { ++gelaufen; }));
  EXPECT_EQ(gelaufen, 1);
  EXPECT_THROW(belegungen_.wenn_frei(dateien, [] { throw std::runtime_error("Schritt"); }), std::runtime_error);
  // The lock was released on the way out: a hold can begin.
  EXPECT_TRUE(belegungen_.halten(datei()).haelt());
}

}  // namespace
}  // namespace fieldreel::test
