#pragma once
// The crash dump: when the process dies from a fatal signal (SIGSEGV, SIGBUS,
// SIGILL, SIGFPE, SIGABRT), a back trace is written straight into a file
// descriptor, and the signal is then raised again with its default action, so
// the process still ends as it would have.
//
// The signal handlers are process-wide by nature, so the target is one
// descriptor per process. The handler takes no lock and allocates nothing; it
// writes only the stack of the thread that crashed (Linux offers no safe way to
// walk the other threads' stacks from inside a signal handler). A stack overflow
// is reported on the thread that armed the dump, which gets an alternate signal
// stack, and on every thread started through faden_starten (faden.hpp), which
// brings its own.

namespace fieldreel {

// Points the crash dump at fd (installs the handlers on first use). The caller
// keeps fd open until absturzbericht_aus(). Failures are ignored.
void absturzbericht_scharf(int fd);

// Stops writing crash dumps; the handlers stay but only re-raise the signal.
// Call before closing the descriptor given to absturzbericht_scharf.
void absturzbericht_aus();

}  // namespace fieldreel
