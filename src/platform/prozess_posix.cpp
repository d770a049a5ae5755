#include "platform/prozess.hpp"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/wait.h>
#include <unistd.h>

#include "common/protokoll.hpp"
#include "platform/prozess_kind.hpp"

namespace fieldreel {
namespace {

using prozess_intern::KindVorlage;
using prozess_intern::kind_starten;
using prozess_intern::programm_aufloesen;

constexpr std::size_t EINGABE_BLOCK_BYTES = 65536;
constexpr int ABBRUCH_TAKT_MS = 200;

// Owns one file descriptor.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  Fd(Fd&& andere) noexcept : fd_(andere.loslassen()) {}
  Fd& operator=(Fd&& andere) noexcept {
    if (this != &andere) {
      schliessen();
      fd_ = andere.loslassen();
    }
    return *this;
  }
  ~Fd() { schliessen(); }
  int get() const { return fd_; }
  bool offen() const { return fd_ >= 0; }
  int loslassen() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }
  // Returns 0, or the errno of a failing close.
  int schliessen() {
    if (fd_ < 0) return 0;
    int ergebnis = ::close(fd_);
    fd_ = -1;
    return ergebnis == 0 ? 0 : errno;
  }

 private:
  int fd_ = -1;
};

struct Rohr {
  Fd lesen;
  Fd schreiben;
};

Rohr rohr_anlegen() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) throw std::system_error(errno, std::generic_category(), "pipe2");
  return Rohr{Fd(fds[0]), Fd(fds[1])};
}

Fd null_geraet(int modus) {
  int fd = ::open("/dev/null", modus | O_CLOEXEC);
  if (fd < 0) throw std::system_error(errno, std::generic_category(), "/dev/null");
  return Fd(fd);
}

Fd anonyme_datei() {
  const char* tmp = std::getenv("TMPDIR");
  std::string ordner = (tmp && *tmp) ? tmp : "/tmp";
  int fd = ::open(ordner.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0) return Fd(fd);
  std::string muster = ordner + "/fieldreel_fehler_XXXXXX";
  fd = ::mkostemp(muster.data(), O_CLOEXEC);
  if (fd < 0) throw std::system_error(errno, std::generic_category(), "Temporaere Datei");
  ::unlink(muster.c_str());
  return Fd(fd);
}

// A live child: its process id (also its process group id) until it is reaped.
struct Kind {
  std::mutex lock;  // guards lebt and soll_sterben; held while signalling so a reaped id is never signalled
  pid_t pid = -1;
  bool lebt = false;
  bool soll_sterben = false;  // a kill asked for before the fork is carried out right after it

  // True when the child was still alive and got the signal.
  bool toeten() {
    std::lock_guard<std::mutex> halten(lock);
    soll_sterben = true;
    if (!lebt) return false;
    ::killpg(pid, SIGKILL);
    return true;
  }
};

// The live children of the process.
class KinderRegister {
 public:
  // False after alle_beenden: no new child may start.
  bool eintragen(const std::shared_ptr<Kind>& kind) {
    std::lock_guard<std::mutex> halten(lock_);
    if (beendet_) return false;
    kinder_[kind.get()] = kind;
    return true;
  }
  void austragen(Kind* kind) {
    std::lock_guard<std::mutex> halten(lock_);
    kinder_.erase(kind);
  }
  bool ist_beendet() {
    std::lock_guard<std::mutex> halten(lock_);
    return beendet_;
  }
  void alle_beenden() {
    std::vector<std::shared_ptr<Kind>> alle;
    {
      std::lock_guard<std::mutex> halten(lock_);
      beendet_ = true;
      for (auto& [schluessel, kind] : kinder_) alle.push_back(kind);
    }
    for (auto& kind : alle) kind->toeten();
  }
  std::vector<pid_t> pids() {
    std::vector<std::shared_ptr<Kind>> alle;
    {
      std::lock_guard<std::mutex> halten(lock_);
      for (auto& [schluessel, kind] : kinder_) alle.push_back(kind);
    }
    std::vector<pid_t> ergebnis;
    for (auto& kind : alle) {
      std::lock_guard<std::mutex> halten(kind->lock);
      if (kind->lebt) ergebnis.push_back(kind->pid);
    }
    return ergebnis;
  }

 private:
  std::mutex lock_;  // guards kinder_ and beendet_
  std::map<Kind*, std::shared_ptr<Kind>> kinder_;
  bool beendet_ = false;
};

// The process's children are inherently one set: one register per process.
KinderRegister& register_() {
  static KinderRegister reg;
  return reg;
}

// The shared state of one run between calling thread, waiter and feeder.
struct Lauf {
  std::shared_ptr<Kind> kind = std::make_shared<Kind>();
  Fd fertig;  // eventfd, signalled by the waiter when the child is reaped
  // Written by the waiter before `fertig` is signalled, read after.
  ProzessEnde ende = ProzessEnde::nicht_gestartet;
  int exit_code = -1;
  std::string startfehler;
};

void fertig_melden(Lauf& lauf) {
  std::uint64_t eins = 1;
  ssize_t geschrieben = ::write(lauf.fertig.get(), &eins, sizeof eins);
  (void)geschrieben;
}

// The waiter thread: forks the child, and lives until it is reaped, so the
// child's death signal fires exactly when this program goes away.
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

void warten(Lauf& lauf, KindVorlage vorlage, Fd ein, Fd aus, Fd fehler) {
  ::pthread_setname_np(::pthread_self(), "prozess-warten");
  try {
    warten_innen(lauf, vorlage, ein, aus, fehler);
  } catch (...) {
    // Only allocation can fail here; the caller must not wait forever.
    fertig_melden(lauf);
  }
}

// The feeder thread's outcome.
struct Zufuhr {
  bool vorzeitig = false;
  std::optional<std::string> schreibfehler;
  std::exception_ptr ausnahme;
};

// Writes everything; false when the child stopped reading (the pipe broke).
bool alles_schreiben(int fd, std::string_view daten, Zufuhr& zufuhr) {
  while (!daten.empty()) {
    std::size_t stueck = std::min(daten.size(), EINGABE_BLOCK_BYTES);
    ssize_t n = ::write(fd, daten.data(), stueck);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EPIPE || errno == EINVAL) {
        zufuhr.vorzeitig = true;
      } else {
        zufuhr.schreibfehler = std::strerror(errno);
      }
      return false;
    }
    daten.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

void zufuehren(const ProzessAuftrag& auftrag, Fd eingabe, Zufuhr& zufuhr) {
  ::pthread_setname_np(::pthread_self(), "prozess-stdin");
  // A broken pipe must give EPIPE here, never the signal.
  sigset_t pipe_signal;
  sigemptyset(&pipe_signal);
  sigaddset(&pipe_signal, SIGPIPE);
  ::pthread_sigmask(SIG_BLOCK, &pipe_signal, nullptr);
  try {
    if (auftrag.eingabe_bytes) {
      alles_schreiben(eingabe.get(), *auftrag.eingabe_bytes, zufuhr);
    } else if (auftrag.eingabe_quelle) {
      std::string block;
      while (true) {
        block.clear();
        bool weiter = auftrag.eingabe_quelle(block);
        if (!block.empty() && !alles_schreiben(eingabe.get(), block, zufuhr)) break;
        if (!weiter) break;
      }
    }
  } catch (...) {
    zufuhr.ausnahme = std::current_exception();
  }
  if (eingabe.schliessen() != 0) zufuhr.vorzeitig = true;
  // Take back a SIGPIPE that is pending for this thread because it was blocked.
  struct timespec sofort{};
  while (::sigtimedwait(&pipe_signal, nullptr, &sofort) == SIGPIPE) {
  }
}

// Reads what is available; false at end of file or on error.
bool lesen_in(int fd, std::string& ziel) {
  char puffer[65536];
  while (true) {
    ssize_t n = ::read(fd, puffer, sizeof puffer);
    if (n > 0) {
      ziel.append(puffer, static_cast<std::size_t>(n));
      return true;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) return true;
    return false;
  }
}

std::string datei_ganz_lesen(int fd) {
  std::string inhalt;
  if (::lseek(fd, 0, SEEK_SET) < 0) return inhalt;
  while (lesen_in(fd, inhalt)) {
  }
  return inhalt;
}

}  // namespace

std::string ProzessErgebnis::fehler_ende(std::size_t zeichen) const {
  if (fehlerausgabe.size() <= zeichen) return fehlerausgabe;
  std::size_t anfang = fehlerausgabe.size() - zeichen;
  while (anfang < fehlerausgabe.size() && (static_cast<unsigned char>(fehlerausgabe[anfang]) & 0xC0) == 0x80)
    ++anfang;
  return fehlerausgabe.substr(anfang);
}

std::string befehl_text(const std::vector<std::string>& argumente) {
  std::string text;
  for (const auto& arg : argumente) {
    if (!text.empty()) text += ' ';
    bool quoten = arg.empty() || arg.find_first_of(" \t\"'\\") != std::string::npos;
    if (!quoten) {
      text += arg;
      continue;
    }
    text += '"';
    for (char z : arg) {
      if (z == '"' || z == '\\') text += '\\';
      text += z;
    }
    text += '"';
  }
  return text;
}

void alle_beenden() { register_().alle_beenden(); }

std::vector<pid_t> lebende_kinder() { return register_().pids(); }

ProzessErgebnis prozess_ausfuehren(const ProzessAuftrag& auftrag) {
  ProzessErgebnis ergebnis;
  if (auftrag.argumente.empty()) {
    ergebnis.startfehler = "Kein Programm angegeben";
    return ergebnis;
  }
  std::string programm = programm_aufloesen(auftrag.argumente[0]);
  if (programm.empty()) {
    ergebnis.startfehler = auftrag.argumente[0] + ": nicht gefunden";
    return ergebnis;
  }
  if (register_().ist_beendet()) {
    ergebnis.startfehler = "Programm wird beendet";
    return ergebnis;
  }
  protokoll("Prozess: " + befehl_text(auftrag.argumente));

  Lauf lauf;
  Fd aus_lesen, fehler_lesen, fehler_datei, ein_schreiben;
  Fd kind_ein, kind_aus, kind_fehler;
  try {
    int ereignis = ::eventfd(0, EFD_CLOEXEC);
    if (ereignis < 0) throw std::system_error(errno, std::generic_category(), "eventfd");
    lauf.fertig = Fd(ereignis);

    bool hat_eingabe = auftrag.eingabe_bytes.has_value() || static_cast<bool>(auftrag.eingabe_quelle);
    if (hat_eingabe) {
      Rohr r = rohr_anlegen();
      kind_ein = std::move(r.lesen);
      ein_schreiben = std::move(r.schreiben);
    } else {
      kind_ein = null_geraet(O_RDONLY);
    }
    if (auftrag.stdout_ziel == Ausgabe::auffangen || auftrag.stdout_ziel == Ausgabe::zeilen) {
      Rohr r = rohr_anlegen();
      aus_lesen = std::move(r.lesen);
      kind_aus = std::move(r.schreiben);
    } else {
      kind_aus = null_geraet(O_WRONLY);
    }
    if (auftrag.stderr_ziel == Ausgabe::auffangen) {
      Rohr r = rohr_anlegen();
      fehler_lesen = std::move(r.lesen);
      kind_fehler = std::move(r.schreiben);
    } else if (auftrag.stderr_ziel == Ausgabe::temp_datei) {
      fehler_datei = anonyme_datei();
      kind_fehler = Fd(::fcntl(fehler_datei.get(), F_DUPFD_CLOEXEC, 3));
      if (!kind_fehler.offen()) throw std::system_error(errno, std::generic_category(), "dup");
    } else {
      kind_fehler = null_geraet(O_WRONLY);
    }
  } catch (const std::exception& e) {
    ergebnis.startfehler = e.what();
    return ergebnis;
  }

  KindVorlage vorlage;
  vorlage.programm = programm;
  for (const auto& arg : auftrag.argumente) vorlage.argv.push_back(const_cast<char*>(arg.c_str()));
  vorlage.argv.push_back(nullptr);
  std::string ordner = auftrag.arbeitsordner.string();
  vorlage.arbeitsordner = ordner.empty() ? nullptr : ordner.c_str();
  vorlage.fd_ein = kind_ein.get();
  vorlage.fd_aus = kind_aus.get();
  vorlage.fd_fehler = kind_fehler.get();
  vorlage.niedrig = auftrag.prioritaet == Prioritaet::niedrig;

  std::thread waechter;
  try {
    waechter = std::thread(warten, std::ref(lauf), std::move(vorlage), std::move(kind_ein), std::move(kind_aus),
                           std::move(kind_fehler));
  } catch (const std::exception& e) {
    ergebnis.startfehler = e.what();
    return ergebnis;
  }
  Zufuhr zufuhr;
  std::thread zufuehrer;
  if (ein_schreiben.offen()) {
    try {
      zufuehrer = std::thread(zufuehren, std::cref(auftrag), std::move(ein_schreiben), std::ref(zufuhr));
    } catch (const std::exception& e) {
      // The child then sees the end of its input at once.
      zufuhr.schreibfehler = e.what();
    }
  }

  // The calling thread drains standard output and error at once, so neither can
  // fill up and stall the child, and watches the time limit and the cancel request.
  const auto start = std::chrono::steady_clock::now();
  bool ist_fertig = false;
  bool getoetet = false;
  std::string zeilen_puffer;
  std::exception_ptr zeilen_ausnahme;
  auto toeten = [&](ProzessEnde grund) {
    if (getoetet) return;
    getoetet = true;
    ergebnis.ende = grund;
    lauf.kind->toeten();
  };
  auto zeilen_abgeben = [&](bool am_ende) {
    std::size_t anfang = 0;
    while (true) {
      auto ende = zeilen_puffer.find('\n', anfang);
      if (ende == std::string::npos) break;
      std::string_view zeile(zeilen_puffer.data() + anfang, ende - anfang);
      if (!zeile.empty() && zeile.back() == '\r') zeile.remove_suffix(1);
      if (!zeilen_ausnahme && auftrag.bei_zeile) {
        try {
          auftrag.bei_zeile(zeile);
        } catch (...) {
          zeilen_ausnahme = std::current_exception();
          toeten(ProzessEnde::signal);
        }
      }
      anfang = ende + 1;
    }
    zeilen_puffer.erase(0, anfang);
    if (am_ende && !zeilen_puffer.empty() && !zeilen_ausnahme && auftrag.bei_zeile) {
      try {
        auftrag.bei_zeile(zeilen_puffer);
      } catch (...) {
        zeilen_ausnahme = std::current_exception();
      }
      zeilen_puffer.clear();
    }
  };

  while (aus_lesen.offen() || fehler_lesen.offen() || !ist_fertig) {
    pollfd fds[3];
    int anzahl = 0;
    int platz_aus = -1, platz_fehler = -1, platz_fertig = -1;
    if (aus_lesen.offen()) {
      platz_aus = anzahl;
      fds[anzahl++] = pollfd{aus_lesen.get(), POLLIN, 0};
    }
    if (fehler_lesen.offen()) {
      platz_fehler = anzahl;
      fds[anzahl++] = pollfd{fehler_lesen.get(), POLLIN, 0};
    }
    if (!ist_fertig) {
      platz_fertig = anzahl;
      fds[anzahl++] = pollfd{lauf.fertig.get(), POLLIN, 0};
    }
    int warte_ms = -1;
    if (!getoetet) {
      if (auftrag.abbruch) warte_ms = ABBRUCH_TAKT_MS;
      if (auftrag.zeitlimit) {
        auto vergangen = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
        auto rest = std::max<long long>(0, (*auftrag.zeitlimit - vergangen).count());
        warte_ms = warte_ms < 0 ? static_cast<int>(std::min<long long>(rest, 1 << 30))
                                : std::min(warte_ms, static_cast<int>(rest));
      }
    }
    int bereit = ::poll(fds, static_cast<nfds_t>(anzahl), warte_ms);
    if (bereit < 0 && errno != EINTR) break;
    if (bereit > 0) {
      if (platz_aus >= 0 && fds[platz_aus].revents) {
        if (auftrag.stdout_ziel == Ausgabe::zeilen) {
          bool weiter = lesen_in(aus_lesen.get(), zeilen_puffer);
          zeilen_abgeben(!weiter);
          if (!weiter) aus_lesen.schliessen();
        } else if (!lesen_in(aus_lesen.get(), ergebnis.ausgabe)) {
          aus_lesen.schliessen();
        }
      }
      if (platz_fehler >= 0 && fds[platz_fehler].revents && !lesen_in(fehler_lesen.get(), ergebnis.fehlerausgabe))
        fehler_lesen.schliessen();
      if (platz_fertig >= 0 && fds[platz_fertig].revents) ist_fertig = true;
    }
    if (!getoetet && auftrag.abbruch) {
      bool abbrechen = false;
      try {
        abbrechen = auftrag.abbruch();
      } catch (...) {
        abbrechen = true;
      }
      if (abbrechen) toeten(ProzessEnde::abgebrochen);
    }
    if (!getoetet && !ist_fertig && auftrag.zeitlimit &&
        std::chrono::steady_clock::now() - start >= *auftrag.zeitlimit)
      toeten(ProzessEnde::zeitlimit);
  }

  waechter.join();
  if (zufuehrer.joinable()) zufuehrer.join();
  if (fehler_datei.offen()) ergebnis.fehlerausgabe = datei_ganz_lesen(fehler_datei.get());

  ergebnis.stdin_vorzeitig = zufuhr.vorzeitig;
  ergebnis.schreibfehler = zufuhr.schreibfehler;
  if (lauf.ende == ProzessEnde::nicht_gestartet) {
    ergebnis.ende = ProzessEnde::nicht_gestartet;
    ergebnis.startfehler = lauf.startfehler;
    ergebnis.exit_code = -1;
  } else if (!getoetet || zeilen_ausnahme) {
    ergebnis.ende = lauf.ende;
    ergebnis.exit_code = lauf.exit_code;
  } else {
    ergebnis.exit_code = lauf.exit_code;
  }
  if (zeilen_ausnahme) std::rethrow_exception(zeilen_ausnahme);
  if (zufuhr.ausnahme) std::rethrow_exception(zufuhr.ausnahme);
  return ergebnis;
}

}  // namespace fieldreel
