// The lock between running copies: a second holder, in this process or in a
// child, does not get it; closing another descriptor of the lock file keeps it
// (a classic fcntl lock would be gone); releasing it lets the next one in.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/dateisperre.hpp"
#include "platform/speicher.hpp"
#include "test_ordner.hpp"

namespace fieldreel::test {
namespace {

using platform::Dateisperre;
using platform::SperrStand;

class DateisperreTest : public TestOrdner {};

// Whether another process gets the lock now (the child exits 0 when it does).
bool kind_bekommt_sie(const std::filesystem::path& datei) {
  // The child asks for the lock by path and answers through its exit code; a result other than
  // gehalten, nicht_moeglich included, becomes 1. It leaves through _exit, which runs no exit
  // handlers and flushes no output buffers copied from the test process.
  const pid_t kind = ::fork();
  if (kind == 0) {
    SperrStand stand{};
    Dateisperre sperre = Dateisperre::versuchen(datei, stand);
    ::_exit(stand == SperrStand::gehalten ? 0 : 1);
  }
  int status = 0;
  ::waitpid(kind, &status, 0);
  // A child that was ended by a signal counts as not having got the lock.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST_F(DateisperreTest, NurEinHalterZurZeit) {
  const auto datei = wurzel_ / "fassungen.sperre";
  SperrStand erster{}, zweiter{};
  // sperre has to live to the end of the test, since its destructor gives the lock up and the
  // later attempts would then succeed.
  Dateisperre sperre = Dateisperre::versuchen(datei, erster);
  EXPECT_EQ(erster, SperrStand::gehalten);
  EXPECT_TRUE(sperre.haelt());
  Dateisperre zweite = Dateisperre::versuchen(datei, zweiter);
  EXPECT_EQ(zweiter, SperrStand::woanders) << "two holders in one process exclude each other";
  EXPECT_FALSE(zweite.haelt());
  EXPECT_FALSE(kind_bekommt_sie(datei));
}

TEST_F(DateisperreTest, SchliessenEinesAnderenDeskriptorsLaesstSieStehen) {
  const auto datei = wurzel_ / "fassungen.sperre";
  SperrStand stand{};
  Dateisperre sperre = Dateisperre::versuchen(datei, stand);
  ASSERT_EQ(stand, SperrStand::gehalten);
  const int anderer = ::open(datei.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(anderer, 0);
  ::close(anderer);
  EXPECT_FALSE(kind_bekommt_sie(datei));
}

TEST_F(DateisperreTest, FreigebenLaesstDenNaechstenHerein) {
  const auto datei = wurzel_ / "fassungen.sperre";
  SperrStand stand{};
  {
    Dateisperre sperre = Dateisperre::versuchen(datei, stand);
    ASSERT_EQ(stand, SperrStand::gehalten);
  }
  EXPECT_TRUE(kind_bekommt_sie(datei));
  // The child's lock ended with its process, and kind_bekommt_sie has waited for that, so the lock
  // is free again here.
  Dateisperre wieder = Dateisperre::versuchen(datei, stand);
  EXPECT_EQ(stand, SperrStand::gehalten);
}

TEST_F(DateisperreTest, UnerreichbareDateiIstNichtMoeglich) {
  SperrStand stand{};
  // The folder fehlt does not exist. That gives a state of its own, not woanders, so a caller can
  // tell an unusable path from another holder.
  Dateisperre sperre = Dateisperre::versuchen(wurzel_ / "fehlt" / "fassungen.sperre", stand);
  EXPECT_EQ(stand, SperrStand::nicht_moeglich);
  EXPECT_FALSE(sperre.haelt());
}

TEST(Speicher, VerfuegbarAusMeminfo) {
  struct Fall {
    const char* text;
    std::optional<std::uint64_t> erwartet;
    const char* grund;
  };
  // A kB counts as 1024 bytes: 2048 kB gives 2097152. A missing line, text in place of the number
  // or a unit such as MB gives nullopt.
  const Fall faelle[] = {
      {"MemTotal: 100 kB\nMemFree:  1 kB\nMemAvailable:   2048 kB\n", 2048ULL * 1024, "MemAvailable, not MemFree"},
      {"MemTotal: 100 kB\nMemFree:  1 kB\n", std::nullopt, "an old kernel without the line"},
      {"MemAvailable: viel kB\n", std::nullopt, "no number"},
      {"MemAvailable: 5 MB\n", std::nullopt, "an unknown unit"},
  };
  for (const Fall& fall : faelle) EXPECT_EQ(platform::verfuegbar_aus_meminfo(fall.text), fall.erwartet) << fall.grund;
  // value_or(0) turns a failed reading into a failed comparison.
  EXPECT_GT(platform::verfuegbarer_arbeitsspeicher_bytes().value_or(0), 0u) << "this machine's /proc/meminfo";
}

}  // namespace
}  // namespace fieldreel::test
