#pragma once
// Child processes: the one place that starts, feeds, watches, cancels and
// collects every child of the program.
//
// Every child gets its own process group, runs with the standard input, output
// and error the caller chose and nothing else (every other descriptor is closed
// before the program is executed), and is killed by the kernel when the program
// dies, however it dies (the thread that forked it lives exactly as long as the
// child, and the child asks for SIGKILL when that thread ends). A registry of
// live children lets orderly shut-down end them all (`alle_beenden`).
//
// Thread safety: `prozess_ausfuehren` may be called from any number of threads
// at once; each call uses its calling thread plus one waiter thread and, when
// input is fed, one feeder thread, all ended before the call returns.
// Failures of the child are results, never exceptions: the result tells "could
// not start", "cancelled", "timed out", "ended by signal" or "exited with code N".
// The only exception that leaves the call is one thrown by the caller's own
// line callback or input feeder, passed on after the child was killed and reaped.
// Writes to a child that stopped reading never raise SIGPIPE.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <sys/types.h>

namespace fieldreel::platform {

// A cancel request: cancelled when it returns true; an empty function never cancels.
using Abbruch = std::function<bool()>;

// Where a child's standard output or error goes.
enum class Ausgabe {
  verwerfen,   // /dev/null
  auffangen,   // a pipe, collected whole into the result
  zeilen,      // standard output only: a pipe, handed line by line to `bei_zeile`
  bloecke,     // standard output only: a pipe, handed in blocks as read to `bei_block`;
               // for binary output too long to keep whole (raw sound samples)
  temp_datei,  // standard error only: an anonymous temporary file, read at the end;
               // a long error output can never block the child
};

// Whether the child runs at lowered priority (nice 10), so the interface stays responsive.
enum class Prioritaet { normal, niedrig };

// Gives the next block of input; returns false when the input is complete.
// Called on the feeder thread.
using EingabeQuelle = std::function<bool(std::string& block)>;

// Everything needed to start one child.
struct ProzessAuftrag {
  // argumente[0] is the program: a path, or a bare name looked up on PATH.
  std::vector<std::string> argumente;
  std::filesystem::path arbeitsordner;  // empty: the program's own working folder
  // Standard input: input bytes (the view must stay valid for the call), an input
  // feeder, or neither (an empty input). The bytes are written in 65536-byte blocks.
  std::optional<std::string_view> eingabe_bytes;
  EingabeQuelle eingabe_quelle;
  Ausgabe stdout_ziel = Ausgabe::verwerfen;
  Ausgabe stderr_ziel = Ausgabe::verwerfen;
  // Called for every line of standard output (without the line end) when
  // stdout_ziel is Ausgabe::zeilen; on the calling thread.
  std::function<void(std::string_view zeile)> bei_zeile;
  // Called for every block of standard output, in order and without gaps, when
  // stdout_ziel is Ausgabe::bloecke; on the calling thread. A block may end
  // anywhere, also inside a sample or a character.
  std::function<void(std::string_view block)> bei_block;
  Prioritaet prioritaet = Prioritaet::normal;
  // Killed after this long; absent: no limit.
  std::optional<std::chrono::milliseconds> zeitlimit;
  // Polled every 0.2 s; a cancel kills the child.
  Abbruch abbruch;
};

// How a child's run ended.
enum class ProzessEnde {
  nicht_gestartet,  // could not be started (program missing, fork failed, shut-down)
  abgebrochen,      // killed on the caller's cancel request
  zeitlimit,        // killed because the time limit passed
  signal,           // ended by a signal it did not get from us
  beendet,          // exited by itself; see exit_code
};

// The outcome of one child's run.
struct ProzessErgebnis {
  ProzessEnde ende = ProzessEnde::nicht_gestartet;
  int exit_code = -1;      // the exit code with ProzessEnde::beendet, the signal number with ::signal
  std::string startfehler; // why it could not start, with ProzessEnde::nicht_gestartet
  std::string ausgabe;     // standard output with Ausgabe::auffangen
  std::string fehlerausgabe;  // the whole standard error with ::auffangen or ::temp_datei
  bool stdin_vorzeitig = false;  // the child stopped reading its input before the end
  std::optional<std::string> schreibfehler;  // any other failure while feeding input

  bool ist_erfolg() const { return ende == ProzessEnde::beendet && exit_code == 0; }
  // The last `zeichen` bytes of the error output (never splitting a UTF-8 character).
  std::string fehler_ende(std::size_t zeichen = 2000) const;
};

// Starts one child, runs it to its end and collects its result. Blocks the
// calling thread until the child and everything it started in its group has ended.
ProzessErgebnis prozess_ausfuehren(const ProzessAuftrag& auftrag);

// Ends every live child group with SIGKILL and refuses new children from then on
// (they end as ProzessEnde::nicht_gestartet). For orderly program exit.
void alle_beenden();

// Whether a process with this id exists (also one of another user). Leftovers
// named after a process id are only cleaned up once it has gone.
bool prozess_lebt(pid_t pid);

// The process ids of the live children (for diagnosis and tests).
std::vector<pid_t> lebende_kinder();

// The command line as one readable text for the log: arguments joined by spaces,
// an argument with spaces or quotes written in double quotes.
std::string befehl_text(const std::vector<std::string>& argumente);

}  // namespace fieldreel::platform
