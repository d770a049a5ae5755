#pragma once
// Inside the process runner: what a new child does between fork and exec, and
// how a program name is found. Not for use outside platform/prozess_*.cpp.

#include <string>
#include <vector>

#include <sys/types.h>

namespace fieldreel::platform::prozess_intern {

// What the child needs between fork and exec, prepared before the fork so the
// child calls only async-signal-safe functions.
struct KindVorlage {
  std::string programm;
  std::vector<char*> argv;
  const char* arbeitsordner = nullptr;
  int fd_ein = -1, fd_aus = -1, fd_fehler = -1;
  int fd_meldung = -1;  // write end of the exec report pipe (close-on-exec)
  pid_t eltern_pid = -1;
  bool niedrig = false;
};

// Runs in the child after fork, with async-signal-safe calls only: own process
// group, SIGKILL when the forking thread ends (or exit at once when it already
// has), nice 10 when asked, default signal dispositions and an empty signal
// mask, the three standard descriptors installed and every other one closed,
// the working folder, then exec. A failure after the report pipe is set up
// writes errno into it and exits with 127.
[[noreturn]] void kind_starten(const KindVorlage& vorlage);

// In a new child, async-signal-safe: an empty signal mask and the default
// disposition of every signal (ignored ones would stay ignored across exec).
void signale_zuruecksetzen();

// In a new child, async-signal-safe: closes every descriptor from `erstes` on.
void ab_schliessen(unsigned erstes);

// The program file for argumente[0]: a name with a slash as given, else the
// first executable of that name on PATH. Empty when none is found.
std::string programm_aufloesen(const std::string& name);

}  // namespace fieldreel::platform::prozess_intern
