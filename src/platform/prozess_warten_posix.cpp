#include "platform/prozess_warten.hpp"

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <exception>
#include <mutex>

#include <sys/wait.h>
#include <unistd.h>

#include "platform/faden_name.hpp"

namespace fieldreel::platform::prozess_intern {
namespace {

void fertig_melden(Lauf& lauf) {
  std::uint64_t eins = 1;
  ssize_t geschrieben = ::write(lauf.fertig.get(), &eins, sizeof eins);
  (void)geschrieben;
}

void warten_innen(Lauf& lauf, KindVorlage& vorlage, Fd& ein, Fd& aus, Fd& fehler) {
  Rohr meldung;
  try {
    meldung = rohr_anlegen();
  } catch (const std::exception& e) {
    lauf.startfehler = e.what();
    fertig_melden(lauf);
    return;
  }
  vorlage.fd_meldung = meldung.schreiben.get();
  vorlage.eltern_pid = ::getpid();
  if (!register_().eintragen(lauf.kind)) {
    lauf.startfehler = "Programm wird beendet";
    fertig_melden(lauf);
    return;
  }
  pid_t pid;
  {
    std::lock_guard<std::mutex> halten(lauf.kind->lock);
    pid = ::fork();
    if (pid == 0) kind_starten(vorlage);
    if (pid > 0) {
      ::setpgid(pid, pid);  // also here, so a kill right after fork already reaches the group
      lauf.kind->pid = pid;
      lauf.kind->lebt = true;
      if (lauf.kind->soll_sterben) ::killpg(pid, SIGKILL);
    }
  }
  int fork_fehler = errno;
  ein.schliessen();
  aus.schliessen();
  fehler.schliessen();
  meldung.schreiben.schliessen();
  if (pid < 0) {
    register_().austragen(lauf.kind.get());
    lauf.startfehler = std::string("fork: ") + std::strerror(fork_fehler);
    fertig_melden(lauf);
    return;
  }

  int exec_fehler = 0;
  ssize_t gelesen;
  do {
    gelesen = ::read(meldung.lesen.get(), &exec_fehler, sizeof exec_fehler);
  } while (gelesen < 0 && errno == EINTR);
  bool exec_gescheitert = gelesen == static_cast<ssize_t>(sizeof exec_fehler);

  siginfo_t info{};
  int warte_ergebnis;
  do {
    warte_ergebnis = ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT);
  } while (warte_ergebnis != 0 && errno == EINTR);
  // Fails only when someone else reaps our children (SIGCHLD ignored): the end is unknown.
  bool verloren = warte_ergebnis != 0;
  {
    // The zombie still holds the group id: end whatever the child left behind in
    // its group, then forget it before the id is freed.
    std::lock_guard<std::mutex> halten(lauf.kind->lock);
    ::killpg(pid, SIGKILL);
    lauf.kind->lebt = false;
  }
  register_().austragen(lauf.kind.get());
  int status = 0;
  while (!verloren && ::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) verloren = true;
  }

  if (exec_gescheitert) {
    lauf.ende = ProzessEnde::nicht_gestartet;
    lauf.startfehler = vorlage.programm + ": " + std::strerror(exec_fehler);
  } else if (verloren) {
    lauf.ende = ProzessEnde::signal;
    lauf.exit_code = -1;
  } else if (WIFEXITED(status)) {
    lauf.ende = ProzessEnde::beendet;
    lauf.exit_code = WEXITSTATUS(status);
  } else {
    lauf.ende = ProzessEnde::signal;
    lauf.exit_code = WIFSIGNALED(status) ? WTERMSIG(status) : -1;
  }
  fertig_melden(lauf);
}

}  // namespace

void warten(Lauf& lauf, KindVorlage vorlage, Fd ein, Fd aus, Fd fehler) {
  faden_benennen("prozess-warten");
  try {
    warten_innen(lauf, vorlage, ein, aus, fehler);
  } catch (...) {
    // Only allocation can fail here; the caller must not wait forever.
    fertig_melden(lauf);
  }
}

}  // namespace fieldreel::platform::prozess_intern
