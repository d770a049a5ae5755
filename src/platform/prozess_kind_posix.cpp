#include "platform/prozess_kind.hpp"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace fieldreel::platform::prozess_intern {
namespace {

constexpr int NIEDRIGE_PRIORITAET_NICE = 10;

[[noreturn]] void kind_scheitert(int fd_meldung, int fehler) {
  ssize_t geschrieben = ::write(fd_meldung, &fehler, sizeof fehler);
  (void)geschrieben;
  ::_exit(127);
}

}  // namespace

void ab_schliessen(unsigned erstes) {
#ifdef SYS_close_range
  if (::syscall(SYS_close_range, erstes, ~0U, 0U) == 0) return;
#endif
  struct rlimit grenze{};
  long obergrenze = 65536;
  if (::getrlimit(RLIMIT_NOFILE, &grenze) == 0 && grenze.rlim_cur != RLIM_INFINITY)
    obergrenze = std::min<long>(static_cast<long>(grenze.rlim_cur), 1 << 20);
  for (long fd = erstes; fd < obergrenze; ++fd) ::close(static_cast<int>(fd));
}

void signale_zuruecksetzen() {
  sigset_t leer;
  sigemptyset(&leer);
  ::sigprocmask(SIG_SETMASK, &leer, nullptr);
  // Ignored signals stay ignored across exec; the child gets the usual defaults.
  for (int nummer = 1; nummer < NSIG; ++nummer) {
    if (nummer == SIGKILL || nummer == SIGSTOP) continue;
    ::signal(nummer, SIG_DFL);
  }
}

std::string programm_aufloesen(const std::string& name) {
  if (name.empty()) return {};
  if (name.find('/') != std::string::npos) return name;
  const char* pfad = std::getenv("PATH");
  std::string_view rest = (pfad && *pfad) ? pfad : "/usr/local/bin:/usr/bin:/bin";
  while (true) {
    auto trenner = rest.find(':');
    const std::string_view ordner = rest.substr(0, trenner);
    // Built in one string: GCC 12 warns falsely (-Wrestrict) on assigning "."
    // to a string and on ordner + "/" + name.
    std::string kandidat(ordner.empty() ? std::string_view(".") : ordner);
    kandidat += '/';
    kandidat += name;
    struct stat info{};
    if (::stat(kandidat.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(kandidat.c_str(), X_OK) == 0)
      return kandidat;
    if (trenner == std::string_view::npos) break;
    rest.remove_prefix(trenner + 1);
  }
  return {};
}

[[noreturn]] void kind_starten(const KindVorlage& v) {
  ::setpgid(0, 0);
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  // The forking thread may have ended between fork and prctl; then no signal comes.
  if (::getppid() != v.eltern_pid) ::_exit(127);
  if (v.niedrig) ::setpriority(PRIO_PROCESS, 0, NIEDRIGE_PRIORITAET_NICE);

  signale_zuruecksetzen();

  // Move the reporting pipe above the standard descriptors, then install those.
  int meldung = ::fcntl(v.fd_meldung, F_DUPFD_CLOEXEC, 3);
  if (meldung < 0) ::_exit(127);
  int ein = ::fcntl(v.fd_ein, F_DUPFD, 3);
  int aus = ::fcntl(v.fd_aus, F_DUPFD, 3);
  int fehler = ::fcntl(v.fd_fehler, F_DUPFD, 3);
  if (ein < 0 || aus < 0 || fehler < 0) kind_scheitert(meldung, errno);
  if (::dup2(ein, 0) < 0 || ::dup2(aus, 1) < 0 || ::dup2(fehler, 2) < 0) kind_scheitert(meldung, errno);
  if (::dup2(meldung, 3) < 0) kind_scheitert(meldung, errno);
  meldung = 3;
  // Close everything above the report pipe, which is close-on-exec itself.
  ab_schliessen(4);
  ::fcntl(meldung, F_SETFD, FD_CLOEXEC);

  if (v.arbeitsordner && ::chdir(v.arbeitsordner) != 0) kind_scheitert(meldung, errno);
  ::execv(v.programm.c_str(), v.argv.data());
  kind_scheitert(meldung, errno);
}


}  // namespace fieldreel::platform::prozess_intern
