#pragma once
// The program's log: protokoll(text) writes one time-stamped line.

#include <string_view>

namespace fieldreel {

class Orte;

// Sets the log up once per process (later calls return the first result):
// without a console (the packaged build, or standard output not a terminal) the
// log file protokoll.txt in orte.protokoll_ordner() is opened, standard output
// and error are captured into it, and the start banner is written. Returns true
// when a log file is in use; false when the process keeps its console or the
// folder cannot be written (the program then runs on without a log).
bool protokoll_einrichten(const Orte& orte);

// Writes "[YYYY-MM-DD HH:MM:SS] " + text + line end in local time; does nothing
// when there is no log. Thread-safe.
void protokoll(std::string_view text);

}  // namespace fieldreel
