#pragma once
// The application role: the start-up order, the window or window-less run, and
// the orderly end.

namespace fieldreel {
class Orte;
}

namespace fieldreel::shell {

class Beendenhaken;

// Exit status of a start refused because the port is busy (another Fieldreel
// or another program), so that scripts can tell it from a normal end.
inline constexpr int START_ABGELEHNT_CODE = 3;

struct Startoptionen {
  // Serve without a window even when a display is there ("--ohne-fenster").
  bool ist_ohne_fenster = false;
  // GTK has been initialised on an open display (fenster_werkzeug_starten).
  bool hat_bildschirm = false;
};

// Runs the application in this order: log the version and channel (and why
// there is no window, if so); the
// single-instance probe on PORT (ends with a message); the profile folder; create
// the server and serve it on a thread; open the main window and run its loop
// (or wait for a stop signal without a window); stop the server; "Ende".
// Sets `haken` while the window is open. Main thread only. After "Ende" the
// process is ended directly (see einstieg.hpp); the return value is the exit
// code of the early end after a message about a busy port
// (START_ABGELEHNT_CODE); a server that cannot be created ends the process
// with 1. SIGINT, SIGTERM and SIGHUP during the port probe end the process at
// once (their default action); afterwards they bring the orderly end.
int desktop_main(const Orte& orte, const Startoptionen& optionen, Beendenhaken& haken);

}  // namespace fieldreel::shell
