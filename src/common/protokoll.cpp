#include "common/protokoll.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>

#include "common/ausgabemitschnitt.hpp"
#include "common/datei.hpp"
#include "common/orte.hpp"
#include "common/protokollstrom.hpp"
#include "common/zeit.hpp"

namespace fieldreel {

namespace {

// The process's one log. It is created once and deliberately never destroyed:
// worker threads may still write while the process ends.
std::once_flag eingerichtet;
bool hat_protokoll = false;
std::atomic<Protokollstrom*> prozess_strom{nullptr};
std::mutex mitschnitt_lock;  // guards mitschnitt
Ausgabemitschnitt* mitschnitt = nullptr;

// A program started without descriptors 0, 1 or 2 would get its log file or
// the capture pipe on one of them; /dev/null fills the gaps first.
void standard_deskriptoren_belegen() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) < 0 && errno == EBADF) {
      const int leer = ::open("/dev/null", O_RDWR);
      if (leer >= 0 && leer != fd) {
        ::dup2(leer, fd);
        ::close(leer);
      }
    }
  }
}

void einrichten(const Orte& orte) {
  standard_deskriptoren_belegen();
  const bool gepackt = orte.ist_gepackt();
  if (hat_konsole(gepackt, ::isatty(STDOUT_FILENO) == 1)) return;

  std::filesystem::path ordner;
  try {
    ordner = orte.protokoll_ordner();
  } catch (...) {
    return;
  }
  Protokollstrom* strom = nullptr;
  try {
    strom = new Protokollstrom(ordner, PROTOKOLL_MAX_BYTES, Absturzbericht::scharf);
  } catch (...) {
    return;
  }
  prozess_strom.store(strom);
  hat_protokoll = true;

  try {
    std::lock_guard sperre(mitschnitt_lock);
    mitschnitt = new Ausgabemitschnitt(*strom);
    std::atexit(protokoll_beenden);
  } catch (...) {
    // Without the capture the log still takes protokoll() lines.
  }
  protokoll(start_banner(static_cast<long>(::getpid()), gepackt));
}

}  // namespace

bool hat_konsole(bool ist_gepackt, bool stdout_ist_terminal) {
  return !ist_gepackt && stdout_ist_terminal;
}

std::string start_banner(long pid, bool ist_gepackt) {
  return "==== Fieldreel startet (PID " + std::to_string(pid) + ", libstdc++ / g++ " + __VERSION__ +
         ", gepackt " + (ist_gepackt ? "ja" : "nein") + ") ====";
}

bool protokoll_einrichten(const Orte& orte) {
  try {
    std::call_once(eingerichtet, einrichten, std::cref(orte));
  } catch (...) {
    return false;
  }
  return hat_protokoll;
}

void protokoll(std::string_view text) {
  Protokollstrom* strom = prozess_strom.load();
  if (strom == nullptr) return;
  try {
    std::string zeile;
    zeile.reserve(text.size() + 24);
    zeile += '[';
    zeile += log_zeit_stempel();
    zeile += "] ";
    zeile += text;
    zeile += '\n';
    strom->write(zeile);
  } catch (...) {
    // Logging never makes the program fail.
  }
}

void ausgeben(std::string_view text, Ausgabe wohin) {
  const bool ist_standard = wohin == Ausgabe::standard;
  // stdio may hold earlier output of the same stream; it comes first.
  std::fflush(ist_standard ? stdout : stderr);
  alles_schreiben(ist_standard ? STDOUT_FILENO : STDERR_FILENO, text);
  std::lock_guard sperre(mitschnitt_lock);
  if (mitschnitt != nullptr) mitschnitt->an_terminal(text);
}

void protokoll_beenden() {
  std::lock_guard sperre(mitschnitt_lock);
  if (mitschnitt == nullptr) return;
  mitschnitt->beenden();
  delete mitschnitt;
  mitschnitt = nullptr;
}

}  // namespace fieldreel
