#pragma once
// Process entry: decides the process's role and prepares the process before the
// application runs.

#include <optional>
#include <string>
#include <vector>

namespace fieldreel::shell {

// The cheer-analysis role: when the first argument is exactly "--jubel-analyse",
// returns the exit code of that role (nothing else of the program is touched:
// no log, no server, no window toolkit); otherwise none.
std::optional<int> jubel_abzweig(const std::vector<std::string>& argumente);

// The whole process: the cheer-analysis branch, then SIGPIPE ignored, the
// descriptor limit raised to the hard limit, the stop signals blocked, the locale fixed, the window toolkit started when a display
// is there, the log set up, and the application (anwendung.hpp). Returns the
// exit code; the application role ends the process itself once it has
// finished, without running destructors, because worker threads of the server
// may still hold references into it.
int einstieg(int argc, char** argv);

}  // namespace fieldreel::shell
