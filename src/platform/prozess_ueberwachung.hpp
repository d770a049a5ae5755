#pragma once
// Inside the process runner: the calling thread's part of a run. It drains the
// child's standard output and error as they come, so neither pipe can fill up
// and stall the child, hands output lines to the caller's callback, and kills
// the child on a cancel request, when the time limit passes or when the
// callback throws. Not for use outside platform/prozess_*.cpp.

#include <exception>
#include <optional>

#include "platform/prozess.hpp"
#include "platform/prozess_fd.hpp"
#include "platform/prozess_warten.hpp"

namespace fieldreel::platform::prozess_intern {

// What watching a run decided, besides the output it collected.
struct Beobachtung {
  // Why the child was killed; empty when it was not. ProzessEnde::signal here
  // only marks the kill after a throwing line callback (see zeilen_ausnahme).
  std::optional<ProzessEnde> getoetet_wegen;
  // Thrown by the caller's line or block callback; nothing was delivered after it.
  std::exception_ptr zeilen_ausnahme;
};

// Watches one run until both output pipes reached their end and the waiter
// signalled `lauf.fertig`, or until poll fails with anything but EINTR.
// Appends standard output with Ausgabe::auffangen to ergebnis.ausgabe, hands it
// line by line (without "\n" or "\r\n", a last unterminated line included) to
// auftrag.bei_zeile with Ausgabe::zeilen, hands it in blocks as read to
// auftrag.bei_block with Ausgabe::bloecke, and appends the piped error output to
// ergebnis.fehlerausgabe. A cancel request is polled every 0.2 s; one that
// throws counts as a cancel. Kills the child at most once. The callback's
// exception is returned, not thrown.
Beobachtung ueberwachen(const ProzessAuftrag& auftrag, Lauf& lauf, Fd aus_lesen, Fd fehler_lesen,
                        ProzessErgebnis& ergebnis);

}  // namespace fieldreel::platform::prozess_intern
