#include "common/absturzbericht.hpp"

#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <mutex>

#include "common/datei.hpp"

namespace fieldreel {

namespace {

constexpr int FATALE_SIGNALE[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
constexpr int MAX_RAHMEN = 64;

std::atomic<int> ziel_fd{-1};
std::once_flag handler_installiert;
alignas(16) char ausweich_stapel[64 * 1024];

// Everything below runs inside a signal handler: only async-signal-safe calls.
void text_schreiben(int fd, const char* text) {
  std::size_t laenge = 0;
  while (text[laenge] != '\0') ++laenge;
  alles_schreiben(fd, std::string_view(text, laenge));
}

void zahl_schreiben(int fd, int zahl) {
  char ziffern[16];
  int stelle = sizeof ziffern;
  unsigned wert = zahl < 0 ? 0u : static_cast<unsigned>(zahl);
  do {
    ziffern[--stelle] = static_cast<char>('0' + wert % 10);
    wert /= 10;
  } while (wert != 0 && stelle > 0);
  alles_schreiben(fd, std::string_view(ziffern + stelle, sizeof ziffern - static_cast<std::size_t>(stelle)));
}

const char* signal_name(int signal) {
  switch (signal) {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGILL: return "SIGILL";
    case SIGFPE: return "SIGFPE";
    case SIGABRT: return "SIGABRT";
    default: return "?";
  }
}

// backtrace_symbols_fd writes bare line feeds; the log has CR LF line ends, so
// the symbols go through a pipe and are copied over with CR added.
void rahmen_schreiben(int fd, void* const* rahmen, int anzahl) {
  int rohr[2];
  if (::pipe2(rohr, O_NONBLOCK | O_CLOEXEC) != 0) {
    backtrace_symbols_fd(rahmen, anzahl, fd);
    return;
  }
  backtrace_symbols_fd(rahmen, anzahl, rohr[1]);
  ::close(rohr[1]);
  char eingang[512];
  char ausgang[2 * sizeof eingang];
  for (;;) {
    const ssize_t gelesen = ::read(rohr[0], eingang, sizeof eingang);
    if (gelesen <= 0) break;
    std::size_t laenge = 0;
    for (ssize_t i = 0; i < gelesen; ++i) {
      if (eingang[i] == '\n') ausgang[laenge++] = '\r';
      ausgang[laenge++] = eingang[i];
    }
    alles_schreiben(fd, std::string_view(ausgang, laenge));
  }
  ::close(rohr[0]);
}

void bei_absturz(int signal) {
  const int fd = ziel_fd.load();
  if (fd >= 0) {
    text_schreiben(fd, "\r\nAbsturz: Signal ");
    zahl_schreiben(fd, signal);
    text_schreiben(fd, " (");
    text_schreiben(fd, signal_name(signal));
    text_schreiben(fd, "), Stapel des abgestuerzten Threads:\r\n");
    void* rahmen[MAX_RAHMEN];
    const int anzahl = backtrace(rahmen, MAX_RAHMEN);
    rahmen_schreiben(fd, rahmen, anzahl);
    text_schreiben(fd, "Absturz: Ende des Berichts\r\n");
  }
  // SA_RESETHAND has restored the default action and SA_NODEFER leaves the
  // signal unblocked, so this ends the process the way the signal would have.
  ::raise(signal);
}

void handler_installieren() {
  // backtrace loads its unwinder on first use, which may allocate: do it now,
  // not inside the handler.
  void* rahmen[1];
  backtrace(rahmen, 1);

  stack_t stapel{};
  stapel.ss_sp = ausweich_stapel;
  stapel.ss_size = sizeof ausweich_stapel;
  ::sigaltstack(&stapel, nullptr);

  struct sigaction aktion {};
  aktion.sa_handler = bei_absturz;
  sigemptyset(&aktion.sa_mask);
  aktion.sa_flags = SA_RESETHAND | SA_NODEFER | SA_ONSTACK;
  for (int signal : FATALE_SIGNALE) ::sigaction(signal, &aktion, nullptr);
}

}  // namespace

void absturzbericht_scharf(int fd) {
  std::call_once(handler_installiert, handler_installieren);
  ziel_fd.store(fd);
}

void absturzbericht_aus() { ziel_fd.store(-1); }

}  // namespace fieldreel
