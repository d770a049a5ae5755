#pragma once
// Opening things with the desktop's default program (browser, file manager)
// through xdg-open. The program is started detached, so it outlives Fieldreel.

#include <filesystem>
#include <optional>
#include <string>

namespace fieldreel::shell {

// Runs "xdg-open <ziel>" detached (platform::losgeloest_starten), with an
// argument list and never a shell. `ziel` is an http(s) address or an
// absolute path (never starting with "-", so it cannot pass for an option).
// Logs "Geoeffnet: <ziel>" or "Nicht geoeffnet: <ziel>: <reason>" and returns
// whether xdg-open was started. Thread-safe; never throws.
bool mit_standardprogramm_oeffnen(const std::string& ziel);

// Opens the consent form written last (`formular`, from the server's own record)
// with xdg-open, and only when its real path lies directly in the real
// Vordrucke folder (`vordrucke`, never created here), ends in ".html" (any
// letter case) and is a regular file: a link or a renamed path cannot make
// the window open anything else. No form gives false without a log line; a
// refused path logs "Vordruck nicht geoeffnet: Pfad ausserhalb von Vordrucke",
// any other failure "Vordruck nicht geoeffnet: <reason>"; both give false.
// Thread-safe; never throws.
bool vordruck_oeffnen(const std::optional<std::filesystem::path>& formular, const std::filesystem::path& vordrucke);

}  // namespace fieldreel::shell
