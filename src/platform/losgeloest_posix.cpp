/*
 * Starts a program through two forks and learns over a close-on-exec pipe whether exec worked. The
 * caller resolves the program and builds argv, then forks an intermediate process, which opens a
 * new session, forks again and exits. The grandchild rewires its descriptors and execs, while the
 * caller reads either end of file, meaning success, or one errno.
 */
#include "platform/losgeloest.hpp"

#include <cerrno>
#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/prozess_kind.hpp"

namespace fieldreel::platform {
namespace {

// In the forked processes only async-signal-safe calls: the parent has threads.
[[noreturn]] void melden_und_enden(int fd_meldung, int fehler) {
  ssize_t geschrieben = ::write(fd_meldung, &fehler, sizeof fehler);
  (void)geschrieben;
  ::_exit(127);
}

[[noreturn]] void enkel_starten(const std::string& programm, char* const* argv, int fd_meldung) {
  prozess_intern::signale_zuruecksetzen();
  // The report pipe moves to 3, so that everything above it can go at once.
  if (fd_meldung != 3) {
    if (::dup3(fd_meldung, 3, O_CLOEXEC) < 0) melden_und_enden(fd_meldung, errno);
    fd_meldung = 3;
  }
  // Opened without O_CLOEXEC: if a standard descriptor was free, leer_fd can itself be 0, 1 or 2,
  // and dup2 onto itself would keep the flag, losing it at exec.
  const int leer_fd = ::open("/dev/null", O_RDWR);
  if (leer_fd < 0) melden_und_enden(fd_meldung, errno);
  for (int ziel = 0; ziel < 3; ++ziel) {
    if (::dup2(leer_fd, ziel) < 0) melden_und_enden(fd_meldung, errno);
  }
  prozess_intern::ab_schliessen(4);
  ::execv(programm.c_str(), argv);
  melden_und_enden(fd_meldung, errno);
}

}  // namespace

std::optional<std::string> losgeloest_starten(const std::vector<std::string>& argumente) {
  if (argumente.empty()) return std::string("kein Programm angegeben");
  const std::string programm = prozess_intern::programm_aufloesen(argumente[0]);
  if (programm.empty()) return "Programm nicht gefunden: " + argumente[0];
  // Built before the fork, since allocating in the child of a threaded process may deadlock; the
  // pointers borrow from argumente.
  std::vector<char*> argv;
  for (const auto& argument : argumente) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);

  int meldung[2];
  if (::pipe2(meldung, O_CLOEXEC) != 0) return std::string("Pipe nicht angelegt: ") + std::strerror(errno);
  const pid_t zwischen = ::fork();
  if (zwischen < 0) {
    // Saved first, as close may overwrite errno.
    const int fehler = errno;
    ::close(meldung[0]);
    ::close(meldung[1]);
    return std::string("fork fehlgeschlagen: ") + std::strerror(fehler);
  }
  if (zwischen == 0) {
    ::close(meldung[0]);
    // setsid fails for a process group leader, which a freshly forked process is not.
    if (::setsid() < 0) melden_und_enden(meldung[1], errno);
    const pid_t enkel = ::fork();
    if (enkel < 0) melden_und_enden(meldung[1], errno);
    if (enkel == 0) enkel_starten(programm, argv.data(), meldung[1]);
    ::_exit(0);
  }
  ::close(meldung[1]);
  int status = 0;
  while (::waitpid(zwischen, &status, 0) < 0 && errno == EINTR) {
  }
  // The report pipe closes on exec (nothing read) or carries the errno of the failed step.
  int fehler = 0;
  ssize_t gelesen;
  // End of file comes only once no write end is open, hence the caller's close above.
  do {
    gelesen = ::read(meldung[0], &fehler, sizeof fehler);
  } while (gelesen < 0 && errno == EINTR);
  ::close(meldung[0]);
  if (gelesen == static_cast<ssize_t>(sizeof fehler)) {
    return "Start von " + argumente[0] + " fehlgeschlagen: " + std::strerror(fehler);
  }
  return std::nullopt;
}

}  // namespace fieldreel::platform
