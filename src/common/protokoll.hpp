#pragma once
// The program's log: protokoll(text) writes one time-stamped line.
//
// The process has one log (the file, the captured descriptors 1 and 2 and the
// crash dump are process-wide), set up once by start-up; the stream class
// behind it is Protokollstrom (protokollstrom.hpp), which tests use directly.

#include <string>
#include <string_view>

namespace fieldreel {

class Orte;

// Sets the log up once per process (later calls return the first result):
// without a console (see hat_konsole) the log file protokoll.txt in
// orte.protokoll_ordner() is opened (a file over the size limit becomes
// protokoll.alt.txt first), standard output and error are captured into it, the
// crash dump is armed and the start banner is written. Returns true when a log
// file is in use; false when the process keeps its console or the folder cannot
// be written (the program then runs on without a log). Never throws.
bool protokoll_einrichten(const Orte& orte);

// Writes "[YYYY-MM-DD HH:MM:SS] " + text + line end in local time; does nothing
// when there is no log. Thread-safe; never throws.
void protokoll(std::string_view text);

// Which standard stream a text for the person at the terminal belongs to.
enum class Ausgabe { standard, fehler };

// Writes text to standard output or error (so into the log while these are
// captured) and, while they are captured, also to the terminal they showed
// before, so that a person who started the program from a terminal reads the
// start-up messages and the server address. Thread-safe; never throws.
void ausgeben(std::string_view text, Ausgabe wohin);

// Ends the capture of standard output and error: the original descriptors are
// put back and everything already written to them reaches the log file. Start-up
// calls it last, just before the process ends; it is also registered with
// atexit. The log file itself stays open for protokoll() lines of threads that
// are still running. Idempotent; never throws.
void protokoll_beenden();

// Whether the process has a console and so keeps printing to it without a log
// file: a development run whose standard output is a terminal.
bool hat_konsole(bool ist_gepackt, bool stdout_ist_terminal);

// "==== Fieldreel startet (PID 4711, libstdc++ / g++ 12.2.0, gepackt ja) ===="
std::string start_banner(long pid, bool ist_gepackt);

}  // namespace fieldreel
