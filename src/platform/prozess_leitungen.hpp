#pragma once
// Inside the process runner: the descriptors that connect one child's standard
// input, output and error with the run, made as the request asks. Not for use
// outside platform/prozess_*.cpp.

#include "platform/prozess.hpp"
#include "platform/prozess_fd.hpp"

namespace fieldreel::platform::prozess_intern {

// Both sides of a child's three standard descriptors for one run.
struct Leitungen {
  // The child's ends, handed to the waiter, which closes them right after the fork.
  Fd kind_ein, kind_aus, kind_fehler;
  // The run's ends, open only where the request takes or gives that stream.
  Fd ein_schreiben;  // input bytes or an input feeder
  Fd aus_lesen;      // Ausgabe::auffangen or ::zeilen on standard output
  Fd fehler_lesen;   // Ausgabe::auffangen on standard error
  Fd fehler_datei;   // Ausgabe::temp_datei on standard error, read once the child has ended
};

// A pipe where the request feeds input or takes output, the anonymous file for
// an error output to Ausgabe::temp_datei, /dev/null for every other stream
// (also for a target a stream does not support, such as ::zeilen on standard
// error). Throws std::system_error when a descriptor cannot be made; those made
// before are closed.
Leitungen leitungen_anlegen(const ProzessAuftrag& auftrag);

}  // namespace fieldreel::platform::prozess_intern
