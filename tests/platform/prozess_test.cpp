/*
 * Runs real child processes through prozess_ausfuehren and checks how their end, output, input,
 * limits and surroundings are reported. auftrag_fuer builds an order that catches both outputs,
 * and a test then changes the fields it is about before the run. The death or shutdown of the
 * program itself would take the test process along, so helfer_starten runs a separate helper and
 * reads its reports from a pipe. The Reaper tests also make this process inherit orphans, since
 * only a parent can wait for a process and learn how it ended.
 */
#include "platform/prozess.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include <fcntl.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

// posix_spawn takes the environment as an argument; passing this one gives the helper that of the
// test process.
extern char** environ;

namespace fieldreel::platform {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

ProzessAuftrag auftrag_fuer(std::vector<std::string> argumente) {
  ProzessAuftrag auftrag;
  auftrag.argumente = std::move(argumente);
  auftrag.stdout_ziel = Ausgabe::auffangen;
  auftrag.stderr_ziel = Ausgabe::auffangen;
  // A safety net only: a fault shows as a failed expectation, not a hung suite.
  auftrag.zeitlimit = 20s;
  return auftrag;
}

// Makes this test process the reaper of orphaned descendants, so that a
// grandchild can be waited for and its end observed.
class Reaper : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0); }
  void TearDown() override { ::prctl(PR_SET_CHILD_SUBREAPER, 0); }

  // Waits (bounded) for an orphan that was handed to this process; true when it
  // ended, with its wait status in `status`.
  static bool endet(pid_t pid, int& status) {
    for (int versuch = 0; versuch < 500; ++versuch) {
      pid_t r = ::waitpid(pid, &status, WNOHANG);
      if (r == pid) return true;
      // ECHILD alone does not mean the end: until its parent has died, pid is not a child of this
      // process. Only when kill with signal 0 fails as well does it count as gone; status is then
      // left as it was.
      if (r < 0 && errno == ECHILD && ::kill(pid, 0) != 0) return true;
      std::this_thread::sleep_for(10ms);
    }
    return false;
  }
};

TEST(Prozess, ExitCodesAndStartFailuresAreTold) {
  // An existing file without execute permission: the start fails although the path is there.
  fs::path nicht_ausfuehrbar = fs::temp_directory_path() / ("prozess_test_" + std::to_string(::getpid()));
  { std::ofstream(nicht_ausfuehrbar) << "kein Programm"; }
  struct Fall {
    std::vector<std::string> argumente;
    ProzessEnde ende;
    // Read together with ende: the exit code after beendet, the signal number after signal, -1
    // when nothing was started.
    int code;
  } faelle[] = {
      {{"true"}, ProzessEnde::beendet, 0},
      {{"sh", "-c", "exit 3"}, ProzessEnde::beendet, 3},
      {{"sh", "-c", "kill -TERM $$"}, ProzessEnde::signal, SIGTERM},
      {{"/gibt/es/nicht"}, ProzessEnde::nicht_gestartet, -1},
      {{"gibt-es-nicht-fieldreel"}, ProzessEnde::nicht_gestartet, -1},
      {{nicht_ausfuehrbar.string()}, ProzessEnde::nicht_gestartet, -1},
  };
  for (const auto& fall : faelle) {
    SCOPED_TRACE(befehl_text(fall.argumente));
    ProzessErgebnis ergebnis = prozess_ausfuehren(auftrag_fuer(fall.argumente));
    EXPECT_EQ(ergebnis.ende, fall.ende);
    EXPECT_EQ(ergebnis.exit_code, fall.code);
    // startfehler is filled exactly when the start failed; a program that ran and returned 3
    // leaves it empty.
    EXPECT_EQ(ergebnis.ende == ProzessEnde::nicht_gestartet, !ergebnis.startfehler.empty());
  }
  fs::remove(nicht_ausfuehrbar);
}

TEST(Prozess, DrainsLargeOutputAndErrorAtOnce) {
  // The error output comes first: a reader that waited for the end of standard
  // output before reading the error output would deadlock on the full pipe.
  auto auftrag = auftrag_fuer(
      {"sh", "-c", "head -c 300000 /dev/zero | tr '\\0' e >&2; head -c 400000 /dev/zero | tr '\\0' a"});
  // Both amounts are far above the 64 KiB that a Linux pipe holds by default, so the child blocks
  // unless both pipes are emptied during the run.
  ProzessErgebnis ergebnis = prozess_ausfuehren(auftrag);
  EXPECT_EQ(ergebnis.ende, ProzessEnde::beendet);
  EXPECT_EQ(ergebnis.ausgabe, std::string(400000, 'a'));
  EXPECT_EQ(ergebnis.fehlerausgabe, std::string(300000, 'e'));
  EXPECT_EQ(ergebnis.fehler_ende(10), std::string(10, 'e'));
}

TEST(Prozess, ErrorOutputIntoAnonymousFileAndLinesToTheCallback) {
  auto auftrag = auftrag_fuer({"sh", "-c", "printf 'a=1\\nb=2\\r\\nrest'; head -c 200000 /dev/zero >&2"});
  auftrag.stdout_ziel = Ausgabe::zeilen;
  auftrag.stderr_ziel = Ausgabe::temp_datei;
  std::vector<std::string> zeilen;
  auftrag.bei_zeile = [&](std::string_view zeile) { zeilen.emplace_back(zeile); };
  ProzessErgebnis ergebnis = prozess_ausfuehren(auftrag);
  EXPECT_TRUE(ergebnis.ist_erfolg());
  // A line ending in CR LF arrives without either, and the last one arrives though no line end
  // follows it.
  EXPECT_EQ(zeilen, (std::vector<std::string>{"a=1", "b=2", "rest"}));
  EXPECT_EQ(ergebnis.fehlerausgabe.size(), 200000u);
}

TEST(Prozess, BinaryOutputReachesTheBlockCallbackWholeAndNothingIsKept) {
  // Binary bytes with line ends and zeros in them: the blocks joined must be
  // the output exactly, and the result must not keep a second copy.
  std::string daten(700000, '\0');
  // 31 is odd, so i * 31 goes through all 256 byte values in every 256 steps, starting 0, 31, 62,
  // with zero and the line ends among them.
  for (std::size_t i = 0; i < daten.size(); ++i) daten[i] = static_cast<char>((i * 31) % 256);
  auto auftrag = auftrag_fuer({"cat"});
  auftrag.eingabe_bytes = daten;
  auftrag.stdout_ziel = Ausgabe::bloecke;
  std::string zusammen;
  int aufrufe = 0;
  auftrag.bei_block = [&](std::string_view block) {
    zusammen.append(block);
    ++aufrufe;
  };
  ProzessErgebnis ergebnis = prozess_ausfuehren(auftrag);
  EXPECT_TRUE(ergebnis.ist_erfolg());
  // Compared inside EXPECT_TRUE, a mismatch does not print 700000 binary bytes.
  EXPECT_TRUE(zusammen == daten);
  EXPECT_GT(aufrufe, 1);
  EXPECT_TRUE(ergebnis.ausgabe.empty());
}

TEST(Prozess, AThrowingBlockCallbackKillsTheChildAndIsPassedOn) {
  // The shell writes without end, so the run cannot finish by itself: the exception has to stop it
  // before the time limit does.
  auto auftrag = auftrag_fuer({"sh", "-c", "while :; do head -c 65536 /dev/zero; done"});
  auftrag.stdout_ziel = Ausgabe::bloecke;
  int aufrufe = 0;
  auftrag.bei_block = [&](std::string_view) {
    if (++aufrufe == 3) throw std::runtime_error("genug");
  };
  EXPECT_THROW(prozess_ausfuehren(auftrag), std::runtime_error);
  // After the throw no further block may be delivered, even if more output was already waiting in
  // the pipe.
  EXPECT_EQ(aufrufe, 3);
  EXPECT_TRUE(lebende_kinder().empty());
}

TEST(Prozess, FeedsInputBytesAndAFeeder) {
  // 1 MiB goes in and comes back at the same time: cat stops reading once its output pipe is full,
  // so a runner that wrote all the input before reading would get stuck.
  std::string daten(1 << 20, 'x');
  for (std::size_t i = 0; i < daten.size(); i += 7) daten[i] = static_cast<char>('a' + i % 26);
  auto auftrag = auftrag_fuer({"cat"});
  auftrag.eingabe_bytes = daten;
  ProzessErgebnis ergebnis = prozess_ausfuehren(auftrag);
  EXPECT_TRUE(ergebnis.ist_erfolg());
  EXPECT_EQ(ergebnis.ausgabe, daten);
  EXPECT_FALSE(ergebnis.stdin_vorzeitig);

  auto zufuhr = auftrag_fuer({"wc", "-c"});
  int bloecke = 0;
  // The return value tells whether more follows, and the block handed over with false still
  // counts: the 300th call returns false, and 300 * 1000 = 300000 bytes arrive.
  zufuhr.eingabe_quelle = [&](std::string& block) {
    block.assign(1000, 'z');
    return ++bloecke < 300;
  };
  ergebnis = prozess_ausfuehren(zufuhr);
  EXPECT_TRUE(ergebnis.ist_erfolg());
  EXPECT_EQ(std::stoi(ergebnis.ausgabe), 300000);
}

TEST(Prozess, AChildThatStopsReadingIsNoFailureAndRaisesNoSigpipe) {
  // SIGPIPE keeps its default action in this test process: a raised signal would end it.
  ASSERT_EQ(std::signal(SIGPIPE, SIG_DFL), SIG_DFL);
  // 8 MiB is more than the pipe takes, so input is still left over when head has printed its 10
  // bytes and exits. That is told through stdin_vorzeitig and kept apart from schreibfehler.
  std::string daten(8 << 20, 'q');
  auto auftrag = auftrag_fuer({"head", "-c", "10"});
  auftrag.eingabe_bytes = daten;
  ProzessErgebnis ergebnis = prozess_ausfuehren(auftrag);
  EXPECT_TRUE(ergebnis.ist_erfolg());
  EXPECT_EQ(ergebnis.ausgabe, std::string(10, 'q'));
  EXPECT_TRUE(ergebnis.stdin_vorzeitig);
  EXPECT_FALSE(ergebnis.schreibfehler);
}

TEST(Prozess, TimeLimitAndCancelKillTheChild) {
  auto zeit = auftrag_fuer({"sleep", "30"});
  zeit.zeitlimit = 100ms;
  EXPECT_EQ(prozess_ausfuehren(zeit).ende, ProzessEnde::zeitlimit);

  // Written by setzer while the run reads it through the callback, hence atomic. The join must
  // come before it leaves scope, since setzer refers to it.
  std::atomic<bool> abbrechen{false};
  auto abbruch = auftrag_fuer({"sleep", "30"});
  abbruch.abbruch = [&] { return abbrechen.load(); };
  std::thread setzer([&] {
    std::this_thread::sleep_for(100ms);
    abbrechen = true;
  });
  ProzessErgebnis ergebnis = prozess_ausfuehren(abbruch);
  setzer.join();
  EXPECT_EQ(ergebnis.ende, ProzessEnde::abgebrochen);
  EXPECT_FALSE(ergebnis.ist_erfolg());
}

TEST(Prozess, ChildInheritsNoOtherDescriptor) {
  int offen = ::open("/proc/self/status", O_RDONLY);  // deliberately without O_CLOEXEC
  ASSERT_GE(offen, 0);
  // dup2 leaves close-on-exec off on the copy, and the fixed number 57 can be looked for in the
  // listing.
  ASSERT_EQ(::dup2(offen, 57), 57);
  auto auftrag = auftrag_fuer({"ls", "/proc/self/fd"});
  auftrag.eingabe_bytes = std::string_view("");
  ProzessErgebnis ergebnis = prozess_ausfuehren(auftrag);
  ::close(57);
  ::close(offen);
  ASSERT_TRUE(ergebnis.ist_erfolg()) << ergebnis.fehlerausgabe;
  std::set<std::string> fds;
  std::istringstream zeilen(ergebnis.ausgabe);
  for (std::string fd; zeilen >> fd;) fds.insert(fd);
  // 0, 1, 2 and the descriptor ls opened for the listing itself.
  EXPECT_TRUE(fds.count("0") && fds.count("1") && fds.count("2"));
  EXPECT_LE(fds.size(), 4u) << ergebnis.ausgabe;
  EXPECT_FALSE(fds.count("57"));
}

TEST(Prozess, OwnGroupLowPriorityAndWorkingFolder) {
  fs::path ordner = fs::temp_directory_path();
  // Fields 1, 5 and 19 of stat are pid, process group and nice value. Cutting at blanks works
  // because the command name, (sh), has none.
  auto auftrag = auftrag_fuer({"sh", "-c", "pwd; cut -d' ' -f1,5,19 /proc/$$/stat"});
  auftrag.arbeitsordner = ordner;
  auftrag.prioritaet = Prioritaet::niedrig;
  ProzessErgebnis ergebnis = prozess_ausfuehren(auftrag);
  ASSERT_TRUE(ergebnis.ist_erfolg());
  std::istringstream zeilen(ergebnis.ausgabe);
  std::string pwd, pid, gruppe, nice;
  zeilen >> pwd >> pid >> gruppe >> nice;
  EXPECT_EQ(fs::path(pwd), fs::canonical(ordner));
  // A pid equal to the group number makes the child the leader of its own group, so a signal to
  // that group does not reach the test process.
  EXPECT_EQ(pid, gruppe);
  EXPECT_NE(std::to_string(::getpgrp()), gruppe);
  EXPECT_EQ(nice, "10");
  EXPECT_TRUE(lebende_kinder().empty());
}

TEST_F(Reaper, WhatTheChildLeftInItsGroupIsEndedWithIt) {
  // The background sleep holds the output pipe; the run ends only because the
  // group is ended when its leader exits.
  ProzessErgebnis ergebnis = prozess_ausfuehren(auftrag_fuer({"sh", "-c", "sleep 30 & echo $!"}));
  ASSERT_TRUE(ergebnis.ist_erfolg());
  // echo $! prints the pid of the background sleep. With its parent gone it is handed to this
  // process as the subreaper, so endet can wait for it.
  pid_t enkel = std::stoi(ergebnis.ausgabe);
  int status = 0;
  ASSERT_TRUE(endet(enkel, status));
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
}

// Starts the helper with its standard output on a pipe and reads its first line.
pid_t helfer_starten(const char* modus, int& ausgabe_fd, std::string& erste_zeile) {
  int rohr[2];
  if (::pipe(rohr) != 0) return -1;
  posix_spawn_file_actions_t aktionen;
  posix_spawn_file_actions_init(&aktionen);
  posix_spawn_file_actions_adddup2(&aktionen, rohr[1], 1);
  posix_spawn_file_actions_addclose(&aktionen, rohr[0]);
  pid_t pid = -1;
  char* argv[] = {const_cast<char*>(PROZESS_HELFER), const_cast<char*>(modus), nullptr};
  int fehler = posix_spawn(&pid, PROZESS_HELFER, &aktionen, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&aktionen);
  ::close(rohr[1]);
  if (fehler != 0) {
    ::close(rohr[0]);
    return -1;
  }
  // The write end is closed on this side by now, so reading ends once no other process holds it,
  // even if no line came. The caller gets the read end and has to close it.
  ausgabe_fd = rohr[0];
  // One byte at a time, so that nothing behind the first line is taken: the test with beenden
  // reads that rest later.
  char z;
  while (::read(ausgabe_fd, &z, 1) == 1 && z != '\n') erste_zeile += z;
  return pid;
}

TEST_F(Reaper, ChildDiesWhenTheProgramIsKilled) {
  int ausgabe = -1;
  std::string zeile;
  pid_t helfer = helfer_starten("warten", ausgabe, zeile);
  ASSERT_GT(helfer, 0);
  // The helper prints -1 when it saw no running child, which the check below catches.
  pid_t kind = std::atoi(zeile.c_str());
  ASSERT_GT(kind, 0) << zeile;
  ASSERT_EQ(::kill(kind, 0), 0);
  ::kill(helfer, SIGKILL);
  int status = 0;
  // Collects the helper only; the sleep, orphaned by the helper's death, comes to this process and
  // is waited for by endet.
  ASSERT_EQ(::waitpid(helfer, &status, 0), helfer);
  ::close(ausgabe);
  ASSERT_TRUE(endet(kind, status));
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
}

TEST(Prozess, OrderlyExitEndsEveryChildAndRefusesNewOnes) {
  int ausgabe = -1;
  std::string zeile;
  pid_t helfer = helfer_starten("beenden", ausgabe, zeile);
  ASSERT_GT(helfer, 0);
  std::string rest;
  char puffer[256];
  for (ssize_t n; (n = ::read(ausgabe, puffer, sizeof puffer)) > 0;) rest.append(puffer, static_cast<std::size_t>(n));
  ::close(ausgabe);
  int status = 0;
  ASSERT_EQ(::waitpid(helfer, &status, 0), helfer);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_GT(std::atoi(zeile.c_str()), 0);
  // The first word is the end of the run that alle_beenden cut short, the second that of the start
  // tried afterwards.
  EXPECT_EQ(rest, "signal nicht_gestartet\n");
}

TEST(Prozess, CommandTextQuotesWhatNeedsIt) {
  // Blanks, single quotes and an empty argument bring double quotes, while plain words such as -i
  // stay bare. Without the quotes the empty last argument could not be seen.
  EXPECT_EQ(befehl_text({"ffmpeg", "-i", "/a b/c.mp4", "-vf", "drawtext=text='x'", ""}),
            "ffmpeg -i \"/a b/c.mp4\" -vf \"drawtext=text='x'\" \"\"");
}

}  // namespace
}  // namespace fieldreel::platform
