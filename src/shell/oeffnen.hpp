#pragma once
// Opening things with the desktop's default program (browser, file manager)
// through xdg-open. The program is started detached, so it outlives Fieldreel.

#include <string>

namespace fieldreel::shell {

// Runs "xdg-open <ziel>" detached (platform::losgeloest_starten), with an
// argument list and never a shell. `ziel` is an http(s) address or an
// absolute path (never starting with "-", so it cannot pass for an option).
// Logs "Geoeffnet: <ziel>" or "Nicht geoeffnet: <ziel>: <reason>" and returns
// whether xdg-open was started. Thread-safe; never throws.
bool mit_standardprogramm_oeffnen(const std::string& ziel);

}  // namespace fieldreel::shell
