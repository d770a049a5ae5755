/*
 * Checks when the program logs to a file instead of the console, what the start banner says, and
 * that output of any origin ends up in the log. The set-up cases follow one path: the parent
 * prepares folders and an Orte, a forked child calls protokoll_einrichten, writes, closes the log
 * and leaves with an exit code, and the parent then reads what lies on disk. Different exit codes
 * tell which step in the child went wrong.
 */
#include "common/protokoll.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <regex>
#include <string>

#include "common/orte.hpp"
#include "common/text.hpp"

namespace fieldreel {
namespace {

TEST(ProtokollTest, OnlyADevelopmentRunOnATerminalKeepsItsConsole) {
  struct Fall {
    bool gepackt;
    bool terminal;
    bool konsole;
  };
  // All four combinations: the console stays only for an unpackaged run on a terminal.
  const Fall faelle[] = {
      {false, true, true},
      {false, false, false},
      {true, true, false},
      {true, false, false},
  };
  for (const auto& fall : faelle) {
    EXPECT_EQ(hat_konsole(fall.gepackt, fall.terminal), fall.konsole) << fall.gepackt << fall.terminal;
  }
}

TEST(ProtokollTest, BannerNamesPidRuntimeAndBuild) {
  // __VERSION__ is filled in by the compiler of this test, so the comparison holds as long as the
  // tested code is built with the same one.
  EXPECT_EQ(start_banner(4711, true),
            std::string("==== Fieldreel startet (PID 4711, libstdc++ / g++ ") + __VERSION__ + ", gepackt ja) ====");
  EXPECT_TRUE(start_banner(1, false).ends_with(", gepackt nein) ===="));
}

// protokoll_einrichten changes process-wide state (descriptors 1 and 2, signal
// handlers), so every case runs in a forked child.
class ProtokollEinrichtenDeathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // "fast" forks without starting the test binary again. The "threadsafe" style would run SetUp
    // anew in a process with another id, so the child would use another folder than the one the
    // parent looks into.
    GTEST_FLAG_SET(death_test_style, "fast");
    wurzel_ = fs::temp_directory_path() /
              ("protokoll_test_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(wurzel_);
    fs::create_directories(wurzel_ / "programm");
    fs::create_directories(wurzel_ / "home");
    fs::create_directories(wurzel_ / "lokal");
    // Empties the stdio buffers before the fork; the child would otherwise inherit pending text
    // and write it a second time, possibly into the log.
    std::fflush(nullptr);
  }
  void TearDown() override { fs::remove_all(wurzel_); }

  Orte orte(Bauart bauart, const fs::path& lokal) const {
    // Puts the state folder under the test's control, so the log lands in lokal/Fieldreel and not
    // in the user's real one.
    return Orte(wurzel_ / "programm", wurzel_ / "home", bauart, XdgOrdner{.zustand = lokal});
  }
  fs::path log_ordner() const { return wurzel_ / "lokal" / "Fieldreel"; }

  fs::path wurzel_;
};

TEST_F(ProtokollEinrichtenDeathTest, PackagedStartRotatesCapturesAndWritesTheBanner) {
  fs::create_directories(log_ordner());
  // An old log of 3 MiB, long enough to be moved aside at the start.
  std::ofstream(log_ordner() / "protokoll.txt", std::ios::binary) << std::string(3 * 1024 * 1024, 'x');
  const Orte gepackt = orte(Bauart::gepackt, wurzel_ / "lokal");

  // The second set-up call must also return true and the second protokoll_beenden must do no harm.
  // _exit flushes no stdio buffers, so what the parent finds in the file was delivered by the time
  // protokoll_beenden returned.
  EXPECT_EXIT(
      {
        if (!protokoll_einrichten(gepackt)) ::_exit(2);
        if (!protokoll_einrichten(gepackt)) ::_exit(3);
        std::printf("Aufraeumen: stdout\n");
        std::fprintf(stderr, "127.0.0.1 - - GET /index.html\n");
        std::cout << "cout Zeile" << std::endl;
        protokoll("Start: fertig");
        protokoll_beenden();
        protokoll_beenden();
        ::_exit(0);
      },
      ::testing::ExitedWithCode(0), "");

  EXPECT_EQ(fs::file_size(log_ordner() / "protokoll.alt.txt"), 3u * 1024 * 1024);
  const std::string inhalt = datei_lesen((log_ordner() / "protokoll.txt").string()).value_or("");
  const std::string stempel = R"(\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\] )";
  // The anchor wants the banner at the very start, so the new log must not continue the old one.
  // "[^,]+" takes any compiler version up to the comma.
  const std::regex banner("^" + stempel + R"(==== Fieldreel startet \(PID \d+, libstdc\+\+ / g\+\+ [^,]+, gepackt ja\) ====\r\n)");
  EXPECT_TRUE(std::regex_search(inhalt, banner)) << inhalt;
  // Captured output carries no time stamp: the text follows the line break directly. The child
  // writes "\n" and the file holds "\r\n".
  EXPECT_NE(inhalt.find("\r\nAufraeumen: stdout\r\n"), std::string::npos) << inhalt;
  EXPECT_NE(inhalt.find("\r\n127.0.0.1 - - GET /index.html\r\n"), std::string::npos) << inhalt;
  EXPECT_NE(inhalt.find("\r\ncout Zeile\r\n"), std::string::npos) << inhalt;
  EXPECT_TRUE(std::regex_search(inhalt, std::regex("\r\n" + stempel + "Start: fertig\r\n"))) << inhalt;
}

TEST_F(ProtokollEinrichtenDeathTest, DevelopmentRunWithoutTerminalLogsToo) {
  // The child points descriptor 1 at /dev/null, so the outcome does not depend on whether the
  // tests were started from a terminal.
  const Orte entwicklung = orte(Bauart::entwicklung, wurzel_ / "lokal");
  EXPECT_EXIT(
      {
        const int leer = ::open("/dev/null", O_WRONLY);
        ::dup2(leer, STDOUT_FILENO);
        if (!protokoll_einrichten(entwicklung)) ::_exit(2);
        protokoll_beenden();
        ::_exit(0);
      },
      ::testing::ExitedWithCode(0), "");
  const std::string inhalt = datei_lesen((log_ordner() / "protokoll.txt").string()).value_or("");
  EXPECT_NE(inhalt.find(", gepackt nein) ====\r\n"), std::string::npos) << inhalt;
}

TEST_F(ProtokollEinrichtenDeathTest, ClosedStandardDescriptorsDoNotSwallowTheLog) {
  // With 1 and 2 closed, the next files opened get just these numbers. If the log or a pipe landed
  // there, redirecting the standard outputs would overwrite it.
  const Orte gepackt = orte(Bauart::gepackt, wurzel_ / "lokal");
  EXPECT_EXIT(
      {
        ::close(STDOUT_FILENO);
        ::close(STDERR_FILENO);
        if (!protokoll_einrichten(gepackt)) ::_exit(2);
        std::fprintf(stderr, "Fehlerausgabe kommt an\n");
        protokoll("Zeile kommt an");
        protokoll_beenden();
        ::_exit(0);
      },
      ::testing::ExitedWithCode(0), "");
  const std::string inhalt = datei_lesen((log_ordner() / "protokoll.txt").string()).value_or("");
  EXPECT_NE(inhalt.find("\r\nFehlerausgabe kommt an\r\n"), std::string::npos) << inhalt;
  EXPECT_NE(inhalt.find("] Zeile kommt an\r\n"), std::string::npos) << inhalt;
}

TEST_F(ProtokollEinrichtenDeathTest, ConsoleRunWritesNoLogFile) {
  const Orte entwicklung = orte(Bauart::entwicklung, wurzel_ / "lokal");
  // Computed before the fork, so that the child only has to look whether the folder exists: exit
  // code 3 means it was created, 5 and 6 that no pseudo terminal could be set up.
  const fs::path ordner = log_ordner();
  EXPECT_EXIT(
      {
        // A pseudo terminal as standard output stands for the developer's console.
        const int haupt = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (haupt < 0 || ::grantpt(haupt) != 0 || ::unlockpt(haupt) != 0) ::_exit(5);
        const int neben = ::open(::ptsname(haupt), O_RDWR | O_NOCTTY);
        if (neben < 0 || ::dup2(neben, STDOUT_FILENO) < 0) ::_exit(6);
        if (protokoll_einrichten(entwicklung)) ::_exit(2);
        protokoll("nirgends");
        ::_exit(fs::exists(ordner) ? 3 : 0);
      },
      ::testing::ExitedWithCode(0), "");
  EXPECT_FALSE(fs::exists(log_ordner()));
}

TEST_F(ProtokollEinrichtenDeathTest, UnwritableLogFolderLetsTheProgramRunOn) {
  // Root ignores permission bits; a folder below a regular file cannot be made by anyone.
  std::ofstream(wurzel_ / "lokal" / "datei") << "kein Ordner";
  const Orte gepackt = orte(Bauart::gepackt, wurzel_ / "lokal" / "datei");
  // The set-up must return false and leave descriptor 2 as it was. The text written at the end has
  // to reach the parent, which matches it against the last argument.
  EXPECT_EXIT(
      {
        if (protokoll_einrichten(gepackt)) ::_exit(2);
        protokoll("nirgends");
        protokoll_beenden();
        std::fprintf(stderr, "Konsole bleibt\n");
        ::_exit(0);
      },
      ::testing::ExitedWithCode(0), "Konsole bleibt");
}

}  // namespace
}  // namespace fieldreel
