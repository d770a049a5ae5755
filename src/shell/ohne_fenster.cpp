/*
 * Keeps the main thread waiting for an end signal while the server runs elsewhere. The signals
 * have to be blocked before the wait, or their default action would end the process.
 */
#include "shell/ohne_fenster.hpp"

#include <pthread.h>
#include <signal.h>

#include <string>

#include "common/protokoll.hpp"

namespace fieldreel::shell {

namespace {

// Blocking, unblocking and waiting share this one set, so a signal added here applies to all
// three.
sigset_t ende_signale() {
  sigset_t menge;
  sigemptyset(&menge);
  sigaddset(&menge, SIGINT);
  sigaddset(&menge, SIGTERM);
  sigaddset(&menge, SIGHUP);
  return menge;
}

}  // namespace

void ende_signale_sperren() {
  const sigset_t menge = ende_signale();
  pthread_sigmask(SIG_BLOCK, &menge, nullptr);
}

void ende_signale_freigeben() {
  const sigset_t menge = ende_signale();
  pthread_sigmask(SIG_UNBLOCK, &menge, nullptr);
}

int ohne_fenster_laufen(std::uint16_t port, const std::filesystem::path& videos_ordner) {
  ausgeben("Server läuft: http://127.0.0.1:" + std::to_string(port) + "/index.html\n" +
               "Videos-Ordner: " + videos_ordner.string() + "\n" +
               "Dieses Fenster offen lassen, solange die Seite genutzt wird. Schließen zum Beenden.\n",
           Ausgabe::standard);
  const sigset_t menge = ende_signale();
  int signal_nummer = 0;
  // sigwait returns an error number, not the signal; anything but 0 means no signal was taken, so
  // it waits again.
  while (sigwait(&menge, &signal_nummer) != 0) {
  }
  return signal_nummer;
}

}  // namespace fieldreel::shell
