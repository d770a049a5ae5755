#pragma once
// The window-less run (development only, or when no display can be opened): the
// server serves on its thread while the main thread waits for SIGINT or SIGTERM;
// the interface is opened in an ordinary browser.

#include <cstdint>
#include <filesystem>

namespace fieldreel::shell {

// Blocks SIGINT, SIGTERM and SIGHUP (console closed) for the calling thread.
// Process entry calls it before any other thread starts, so that every thread
// inherits the mask and no thread dies of such a signal by default: either
// ohne_fenster_laufen takes them with sigwait, or the window unblocks them for
// the main thread (ende_signale_freigeben) and handles them in its loop.
void ende_signale_sperren();
void ende_signale_freigeben();

// Prints "Server läuft: http://127.0.0.1:<port>/index.html", "Videos-Ordner: " +
// the folder and the hint to keep the console open, then waits (sigwait, no
// signal handler) for one of those signals. Returns the signal's number.
int ohne_fenster_laufen(std::uint16_t port, const std::filesystem::path& videos_ordner);

}  // namespace fieldreel::shell
