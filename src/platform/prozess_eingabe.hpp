#pragma once
// Inside the process runner: the feeder thread that writes a child's standard
// input. Not for use outside platform/prozess_*.cpp.

#include <exception>
#include <optional>
#include <string>

#include "platform/prozess.hpp"
#include "platform/prozess_fd.hpp"

namespace fieldreel::platform::prozess_intern {

// The feeder thread's outcome.
struct Zufuhr {
  bool vorzeitig = false;                    // the child stopped reading before the end
  std::optional<std::string> schreibfehler;  // any other write failure
  std::exception_ptr ausnahme;               // thrown by the caller's input feeder
};

// The body of the feeder thread: writes auftrag.eingabe_bytes, or the blocks of
// auftrag.eingabe_quelle, to `eingabe` in blocks of at most 65536 bytes, then
// closes it. A child that stops reading ends the feeding (EPIPE, never
// SIGPIPE). Never throws: everything goes into `zufuhr`.
void zufuehren(const ProzessAuftrag& auftrag, Fd eingabe, Zufuhr& zufuhr);

}  // namespace fieldreel::platform::prozess_intern
