/*
 * Checks a log stream that appends to protokoll.txt in a given folder, writes each line feed as CR
 * LF, and moves the file to protokoll.alt.txt once it has grown past a byte limit. The fixture
 * gives each case a fresh folder, and the cases compare the bytes on disk with the stream's own
 * count. Cases that capture stdout and stderr or die by a signal run the stream in a forked child,
 * which reports through its exit status and the files it leaves; the parent reads those files
 * afterwards.
 */
#include "common/protokollstrom.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "common/ausgabemitschnitt.hpp"
#include "common/text.hpp"

namespace fieldreel {
namespace {

namespace fs = std::filesystem;

// Process id and test name keep parallel runs and cases apart. It must be called while a test is
// running, because current_test_info() is null otherwise. A forked child would compute another
// path here, since its process id differs.
fs::path test_ordner() {
  return fs::temp_directory_path() /
         ("protokollstrom_test_" + std::to_string(::getpid()) + "_" +
          ::testing::UnitTest::GetInstance()->current_test_info()->name());
}

// A file that cannot be read turns into the text "<fehlt>", so a comparison fails with a visible
// value instead of an exception.
std::string lesen(const fs::path& pfad) { return datei_lesen(pfad.string()).value_or("<fehlt>"); }

// Binary mode keeps "\r\n" byte for byte. The temporary stream closes at the end of the statement,
// so the file has its full size before a Protokollstrom opens it.
void schreiben(const fs::path& pfad, const std::string& inhalt) {
  std::ofstream(pfad, std::ios::binary) << inhalt;
}

class ProtokollstromTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ordner_ = test_ordner();
    // Leftovers under the same name would be continued as an existing log and shift every expected
    // size.
    fs::remove_all(ordner_);
    fs::create_directories(ordner_);
  }
  void TearDown() override { fs::remove_all(ordner_); }

  fs::path datei() const { return ordner_ / "protokoll.txt"; }
  fs::path alt() const { return ordner_ / "protokoll.alt.txt"; }

  fs::path ordner_;
};

TEST_F(ProtokollstromTest, OversizedFileAtStartBecomesTheOldLog) {
  schreiben(alt(), "noch aelter\r\n");
  const std::string drei_mb(3 * 1024 * 1024, 'x');
  schreiben(datei(), drei_mb);

  Protokollstrom strom(ordner_);
  // The size is exactly 3145728 bytes, so the earlier old log was replaced and not appended to.
  EXPECT_EQ(fs::file_size(alt()), drei_mb.size());
  EXPECT_EQ(fs::file_size(datei()), 0u);
  EXPECT_EQ(strom.groesse_bytes(), 0u);
  strom.write("erste Zeile\n");
  EXPECT_EQ(lesen(datei()), "erste Zeile\r\n");
}

TEST_F(ProtokollstromTest, FileWithinTheLimitIsContinued) {
  schreiben(datei(), "alt\r\n");
  Protokollstrom strom(ordner_);
  EXPECT_FALSE(fs::exists(alt()));
  // The count starts from the bytes already in the file: "alt\r\n" is 5, and "neu\r\n" adds
  // another 5.
  EXPECT_EQ(strom.groesse_bytes(), 5u);
  strom.write("neu\n");
  EXPECT_EQ(lesen(datei()), "alt\r\nneu\r\n");
  EXPECT_EQ(strom.groesse_bytes(), 10u);
}

TEST_F(ProtokollstromTest, LineFeedsBecomeCrLfAndCountOneByteEach) {
  struct Fall {
    const char* text;
    const char* in_datei;
    std::uint64_t bytes;
  };
  const Fall faelle[] = {
      {"a\nb\nc\n", "a\r\nb\r\nc\r\n", 9},
      {"ohne Ende", "ohne Ende", 9},
      {"Grüße\n", "Grüße\r\n", 9},  // 7 bytes of UTF-8, the line feed, its CR
      {"\n", "\r\n", 2},
  };
  for (const auto& fall : faelle) {
    // An existing file would be continued, so each case has to start without one.
    fs::remove(datei());
    Protokollstrom strom(ordner_);
    const std::string text = fall.text;
    // The return value counts the bytes passed in, while groesse_bytes() counts the bytes on disk:
    // "a\nb\nc\n" returns 6 but occupies 9.
    EXPECT_EQ(strom.write(text), text.size());
    EXPECT_EQ(strom.groesse_bytes(), fall.bytes) << text;
    EXPECT_EQ(lesen(datei()), fall.in_datei) << text;
    EXPECT_EQ(fs::file_size(datei()), fall.bytes) << text;
  }
}

TEST_F(ProtokollstromTest, EmptyTextWritesNothing) {
  Protokollstrom strom(ordner_);
  EXPECT_EQ(strom.write(""), 0u);
  EXPECT_EQ(strom.groesse_bytes(), 0u);
  EXPECT_EQ(fs::file_size(datei()), 0u);
}

TEST_F(ProtokollstromTest, WritePassingTheLimitRotatesRightAfterIt) {
  Protokollstrom strom(ordner_, 100);
  strom.write(std::string(98, 'a') + "\n");  // exactly 100 bytes: not above the limit
  EXPECT_EQ(strom.groesse_bytes(), 100u);
  EXPECT_FALSE(fs::exists(alt()));

  strom.write("b");  // 101: rotates after this write
  // The write that crosses the limit stays whole in the old file; rotation comes after a write and
  // never splits it.
  EXPECT_EQ(lesen(alt()), std::string(98, 'a') + "\r\nb");
  EXPECT_EQ(fs::file_size(datei()), 0u);
  EXPECT_EQ(strom.groesse_bytes(), 0u);

  strom.write("naechste Zeile\n");
  EXPECT_EQ(lesen(datei()), "naechste Zeile\r\n");
}

TEST_F(ProtokollstromTest, EachRotationReplacesTheOldLog) {
  Protokollstrom strom(ordner_, 10);
  // 17 characters plus CR LF make 19 bytes, above the limit of 10, so this write rotates at once.
  // The second line (20 bytes) does the same and replaces the first, while "dritte\r\n" with 8
  // bytes stays in the current file.
  strom.write("erste lange Zeile\n");
  strom.write("zweite lange Zeile\n");
  EXPECT_EQ(lesen(alt()), "zweite lange Zeile\r\n");
  strom.write("dritte\n");
  EXPECT_EQ(lesen(datei()), "dritte\r\n");
}

TEST_F(ProtokollstromTest, FolderIsCreatedWhenMissing) {
  Protokollstrom strom(ordner_ / "tief" / "Fieldreel");
  strom.write("da\n");
  EXPECT_EQ(lesen(ordner_ / "tief" / "Fieldreel" / "protokoll.txt"), "da\r\n");
}

TEST_F(ProtokollstromTest, UnwritableFolderFailsTheSetUpOnly) {
  // Root ignores permission bits; a folder below a regular file cannot be made by anyone.
  schreiben(ordner_ / "datei", "kein Ordner");
  EXPECT_THROW(Protokollstrom(ordner_ / "datei" / "Fieldreel"), ProtokollFehler);
}

TEST_F(ProtokollstromTest, LostFileIsReopenedOnTheNextWrite) {
  // The first text takes 33 bytes on disk, just above the limit of 30, which forces a rotation
  // while the folder is missing. That write must not throw, and the next one has to open the file
  // anew.
  Protokollstrom strom(ordner_ / "log", 30);
  fs::remove_all(ordner_ / "log");
  strom.write("geht verloren und rotiert dabei\n");  // rotation cannot reopen: the folder is gone
  fs::create_directories(ordner_ / "log");
  strom.write("wieder da\n");
  EXPECT_EQ(lesen(ordner_ / "log" / "protokoll.txt"), "wieder da\r\n");
}

TEST_F(ProtokollstromTest, LinesOfThreadsNeverInterleave) {
  constexpr int FAEDEN = 4;
  constexpr int ZEILEN = 300;
  // The test needs exactly one rotation, since a second would replace the old log and lose lines.
  // 1200 lines of 51 bytes make 61200; the 643rd line passes 32768, and the remaining 557 lines
  // take 28407 bytes, which fit.
  Protokollstrom strom(ordner_, 32 * 1024);  // about half of what is written: one rotation
  std::vector<std::thread> faeden;
  for (int faden = 0; faden < FAEDEN; ++faden) {
    // The thread number is captured by value because the loop goes on changing it. The stream is
    // shared by reference and has to outlive the threads, which the joins below ensure.
    faeden.emplace_back([&strom, faden] {
      const std::string zeile = "Faden " + std::to_string(faden) + ": " + std::string(40, char('a' + faden)) + "\n";
      for (int i = 0; i < ZEILEN; ++i) strom.write(zeile);
    });
  }
  for (auto& faden : faeden) faden.join();

  ASSERT_TRUE(fs::exists(alt()));
  const std::string inhalt = lesen(alt()) + lesen(datei());
  std::vector<int> anzahl(FAEDEN, 0);
  std::size_t anfang = 0;
  while (anfang < inhalt.size()) {
    const std::size_t ende = inhalt.find("\r\n", anfang);
    ASSERT_NE(ende, std::string::npos);
    const std::string zeile = inhalt.substr(anfang, ende - anfang);
    ASSERT_EQ(zeile.size(), 49u) << zeile;
    // The digit follows the six characters of "Faden ". The size check above makes the index
    // valid, and the range check below protects the access to anzahl.
    const int faden = zeile[6] - '0';
    ASSERT_TRUE(faden >= 0 && faden < FAEDEN) << zeile;
    EXPECT_EQ(zeile, "Faden " + std::to_string(faden) + ": " + std::string(40, char('a' + faden)));
    ++anzahl[faden];
    anfang = ende + 2;
  }
  for (int faden = 0; faden < FAEDEN; ++faden) EXPECT_EQ(anzahl[faden], ZEILEN) << faden;
  EXPECT_EQ(strom.groesse_bytes(), fs::file_size(datei()));
}

// Cases that redirect descriptors or die run in a forked child (gtest death
// tests), so that the test process's own output stays untouched.
class ProtokollstromKindDeathTest : public ProtokollstromTest {
 protected:
  // The base class must create ordner_ before the fork. Style "fast" forks without starting the
  // program again, so the child keeps the parent's folder path; a restarted child would derive
  // another from its own process id.
  void SetUp() override {
    ProtokollstromTest::SetUp();
    GTEST_FLAG_SET(death_test_style, "fast");
    // Text still buffered at the fork would be copied into the child and could end up in its
    // captured log.
    std::fflush(nullptr);
  }
};

// Waits up to 2000 times 5 ms, about ten seconds. Exit code 3 ends the whole process, so this
// belongs in a forked child only, where it fails the expected code 0.
void auf_datei_warten(const fs::path& pfad) {
  for (int versuch = 0; versuch < 2000 && !fs::exists(pfad); ++versuch) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (!fs::exists(pfad)) ::_exit(3);
}

// Writes straight to the descriptor, past the stdio buffers. A short write counts as a failure and
// ends the child with code 4.
void fd_schreiben(int fd, const std::string& text) {
  if (::write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) ::_exit(4);
}

TEST_F(ProtokollstromKindDeathTest, CapturedOutputFollowsTheRotation) {
  const fs::path ordner = ordner_;
  // The 312 bytes of the "GET /gross" line exceed the limit of 256. The child waits for the old
  // log to appear, because a line sent earlier could still land in the file being rotated.
  EXPECT_EXIT(
      {
        Protokollstrom strom(ordner, 256);
        Ausgabemitschnitt mitschnitt(strom);
        fd_schreiben(STDOUT_FILENO, "Arbeiter: stdout vor der Drehung\n");
        fd_schreiben(STDERR_FILENO, "GET /gross " + std::string(300, 'r') + "\n");
        auf_datei_warten(ordner / "protokoll.alt.txt");
        fd_schreiben(STDERR_FILENO, "GET /nach-der-Drehung\n");
        std::printf("printf: nach der Drehung\n");
        mitschnitt.beenden();
        fd_schreiben(STDERR_FILENO, "nach dem Ende\n");
        ::_exit(0);
      },
      ::testing::ExitedWithCode(0), "");

  const std::string alt_inhalt = lesen(alt());
  const std::string neu_inhalt = lesen(datei());
  EXPECT_NE(alt_inhalt.find("Arbeiter: stdout vor der Drehung\r\n"), std::string::npos) << alt_inhalt;
  EXPECT_NE(alt_inhalt.find("GET /gross rrr"), std::string::npos);
  // The exact comparison also proves two things about beenden(): the printf text has arrived
  // although _exit flushes nothing, and "nach dem Ende" no longer reaches the log.
  EXPECT_EQ(neu_inhalt, "GET /nach-der-Drehung\r\nprintf: nach der Drehung\r\n");
}

TEST_F(ProtokollstromKindDeathTest, EndingDrainsAPartialLine) {
  const fs::path ordner = ordner_;
  EXPECT_EXIT(
      {
        Protokollstrom strom(ordner);
        Ausgabemitschnitt mitschnitt(strom);
        std::fprintf(stderr, "ohne Zeilenende");
        std::printf("gepuffert");
        mitschnitt.beenden();
        ::_exit(0);
      },
      ::testing::ExitedWithCode(0), "");
  const std::string inhalt = lesen(datei());
  // The two texts come through different streams, so only their presence is checked, not their
  // order.
  EXPECT_NE(inhalt.find("ohne Zeilenende"), std::string::npos) << inhalt;
  EXPECT_NE(inhalt.find("gepuffert"), std::string::npos) << inhalt;
}

// A line feed at index 0 has no predecessor and counts as bare; the i == 0 test also keeps text[i
// - 1] in range. A lone CR is accepted.
bool nur_crlf(const std::string& text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) return false;
  }
  return true;
}

// Keeps the deliberate crashes from leaving core files. It is called in the child, so the parent's
// limit stays as it was.
void ohne_kerndatei() {
  rlimit grenze{0, 0};
  ::setrlimit(RLIMIT_CORE, &grenze);
}

// Both volatiles matter: one makes the compiler reload the pointer instead of assuming null, the
// other keeps it from dropping the store.
void null_schreiben() {
  volatile int* volatile zeiger = nullptr;
  *zeiger = 1;
}

TEST_F(ProtokollstromKindDeathTest, FatalSignalsWriteABacktraceIntoTheFile) {
  struct Fall {
    int signal;
    const char* name;
    std::function<void()> absturz;
  };
  const Fall faelle[] = {
      {SIGSEGV, "SIGSEGV", null_schreiben},
      {SIGABRT, "SIGABRT", [] { std::abort(); }},
      {SIGFPE, "SIGFPE", [] { std::raise(SIGFPE); }},
      {SIGBUS, "SIGBUS", [] { std::raise(SIGBUS); }},
      {SIGILL, "SIGILL", [] { std::raise(SIGILL); }},
  };
  const fs::path ordner = ordner_;
  for (const auto& fall : faelle) {
    fs::remove(datei());
    // The child must die by the original signal. A handler that swallowed it would let the child
    // reach _exit(0) and fail the expectation.
    EXPECT_EXIT(
        {
          ohne_kerndatei();
          Protokollstrom strom(ordner, PROTOKOLL_MAX_BYTES, Absturzbericht::scharf);
          strom.write("vor dem Absturz\n");
          fall.absturz();
          ::_exit(0);
        },
        ::testing::KilledBySignal(fall.signal), "");
    const std::string inhalt = lesen(datei());
    const std::string kopf = "vor dem Absturz\r\n\r\nAbsturz: Signal " + std::to_string(fall.signal) + " (" +
                             fall.name + "), Stapel des abgestuerzten Threads:\r\n";
    // rfind with position 0 matches only at the start, so this is a prefix test: the report
    // follows the earlier log text after one blank line.
    EXPECT_EQ(inhalt.rfind(kopf, 0), 0u) << inhalt;
    EXPECT_NE(inhalt.find("[0x"), std::string::npos) << inhalt;
    EXPECT_NE(inhalt.find("test_common"), std::string::npos) << inhalt;
    EXPECT_TRUE(nur_crlf(inhalt)) << inhalt;
    EXPECT_TRUE(inhalt.ends_with("Absturz: Ende des Berichts\r\n")) << inhalt;
  }
}

TEST_F(ProtokollstromKindDeathTest, CrashDumpIsReArmedOnTheNewFileAfterRotation) {
  const fs::path ordner = ordner_;
  // The first line takes 36 bytes and rotates at the limit of 32. The report must then go to the
  // newly opened file; the exact check of the old log shows that nothing was added there.
  EXPECT_EXIT(
      {
        ohne_kerndatei();
        Protokollstrom strom(ordner, 32, Absturzbericht::scharf);
        strom.write("diese Zeile fuellt die erste Datei\n");
        strom.write("neue Datei\n");
        null_schreiben();
        ::_exit(0);
      },
      ::testing::KilledBySignal(SIGSEGV), "");
  EXPECT_EQ(lesen(alt()), "diese Zeile fuellt die erste Datei\r\n");
  const std::string inhalt = lesen(datei());
  EXPECT_EQ(inhalt.rfind("neue Datei\r\n\r\nAbsturz: Signal 11 (SIGSEGV)", 0), 0u) << inhalt;
}

TEST_F(ProtokollstromKindDeathTest, StreamWithoutCrashDumpLeavesTheSignalAlone) {
  const fs::path ordner = ordner_;
  EXPECT_EXIT(
      {
        ohne_kerndatei();
        Protokollstrom strom(ordner);
        strom.write("ohne Bericht\n");
        null_schreiben();
        ::_exit(0);
      },
      ::testing::KilledBySignal(SIGSEGV), "");
  // Without the third constructor argument no report is written, and the signal still kills the
  // process.
  EXPECT_EQ(lesen(datei()), "ohne Bericht\r\n");
}

}  // namespace
}  // namespace fieldreel
