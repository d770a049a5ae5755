#include "common/faden.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>

#include "common/absturzbericht.hpp"

namespace fieldreel {
namespace {

volatile bool ist_genug = false;  // never set: keeps the compiler from seeing an endless recursion

[[gnu::noinline]] int tief_rufen(int tiefe) {
  volatile char platz[1024];
  platz[0] = static_cast<char>(tiefe);
  if (ist_genug) return platz[0];
  return tief_rufen(tiefe + 1) + platz[0];
}

void ohne_kerndatei() {
  rlimit keine{0, 0};
  ::setrlimit(RLIMIT_CORE, &keine);
}

// A stack overflow on a started thread (deep recursion, as from a deeply
// nested document) still writes the crash report: the handler runs on the
// thread's own alternate stack, not on the exhausted one.
TEST(FadenDeathTest, StapelUeberlaufAufEinemFadenSchreibtDenAbsturzbericht) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        ohne_kerndatei();
        absturzbericht_scharf(STDERR_FILENO);
        faden_starten([] { tief_rufen(0); }).join();
        ::_exit(0);
      },
      ::testing::KilledBySignal(SIGSEGV), "Absturz: Signal 11 \\(SIGSEGV\\)(.|\n|\r)*Absturz: Ende des Berichts");
}

// Arguments reach the thread's body as std::thread passes them.
TEST(Faden, ArgumenteKommenAn) {
  int ziel = 0;
  faden_starten([](int& wert, int summand) { wert += summand; }, std::ref(ziel), 42).join();
  EXPECT_EQ(ziel, 42);
}

}  // namespace
}  // namespace fieldreel
