#include "platform/prozess_eingabe.hpp"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <string_view>

#include <pthread.h>
#include <unistd.h>

#include "common/datei.hpp"
#include "platform/faden_name.hpp"

namespace fieldreel::platform::prozess_intern {
namespace {

// Writes everything; false when the child stopped reading (the pipe broke) or
// the write failed otherwise.
bool zufuhr_schreiben(int fd, std::string_view daten, Zufuhr& zufuhr) {
  const int nummer = alles_schreiben(fd, daten);
  if (nummer == 0) return true;
  if (nummer == EPIPE || nummer == EINVAL) {
    zufuhr.vorzeitig = true;
  } else {
    zufuhr.schreibfehler = std::strerror(nummer);
  }
  return false;
}

}  // namespace

void zufuehren(const ProzessAuftrag& auftrag, Fd eingabe, Zufuhr& zufuhr) {
  faden_benennen("prozess-stdin");
  // A broken pipe must give EPIPE here, never the signal.
  sigset_t pipe_signal;
  sigemptyset(&pipe_signal);
  sigaddset(&pipe_signal, SIGPIPE);
  ::pthread_sigmask(SIG_BLOCK, &pipe_signal, nullptr);
  try {
    if (auftrag.eingabe_bytes) {
      zufuhr_schreiben(eingabe.get(), *auftrag.eingabe_bytes, zufuhr);
    } else if (auftrag.eingabe_quelle) {
      std::string block;
      while (true) {
        block.clear();
        bool weiter = auftrag.eingabe_quelle(block);
        if (!block.empty() && !zufuhr_schreiben(eingabe.get(), block, zufuhr)) break;
        if (!weiter) break;
      }
    }
  } catch (...) {
    zufuhr.ausnahme = std::current_exception();
  }
  if (eingabe.schliessen() != 0) zufuhr.vorzeitig = true;
  // Take back a SIGPIPE that is pending for this thread because it was blocked.
  struct timespec sofort{};
  while (::sigtimedwait(&pipe_signal, nullptr, &sofort) == SIGPIPE) {
  }
}

}  // namespace fieldreel::platform::prozess_intern
