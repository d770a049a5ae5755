#pragma once
// Inside the process runner: the waiter thread that forks one child and reaps
// it. Not for use outside platform/prozess_*.cpp.

#include <memory>
#include <string>

#include "platform/prozess.hpp"
#include "platform/prozess_fd.hpp"
#include "platform/prozess_kind.hpp"
#include "platform/prozess_register.hpp"

namespace fieldreel::platform::prozess_intern {

// The shared state of one run between calling thread, waiter and feeder.
struct Lauf {
  std::shared_ptr<Kind> kind = std::make_shared<Kind>();
  Fd fertig;  // eventfd, signalled by the waiter when the child is reaped
  // Written by the waiter before `fertig` is signalled, read after.
  ProzessEnde ende = ProzessEnde::nicht_gestartet;
  int exit_code = -1;
  std::string startfehler;
};

// The body of the waiter thread: registers the child, forks it from this
// thread and lives until it is reaped, so the child's death signal fires
// exactly when this program goes away. Closes the child's ends `ein`, `aus`
// and `fehler` right after the fork, kills what the child left in its group,
// fills in how the run ended (ProzessEnde::nicht_gestartet with `startfehler`
// when it could not start or the register refuses new children) and signals
// `lauf.fertig` in every case. Never throws.
void warten(Lauf& lauf, KindVorlage vorlage, Fd ein, Fd aus, Fd fehler);

}  // namespace fieldreel::platform::prozess_intern
