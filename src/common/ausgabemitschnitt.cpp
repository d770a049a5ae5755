#include "common/ausgabemitschnitt.hpp"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <iostream>
#include <string>

#include "common/datei.hpp"
#include "common/faden.hpp"
#include "common/protokollstrom.hpp"

namespace fieldreel {

namespace {

constexpr int LEERLAUF_MS = 100;            // a partial line is handed over after this idle time
constexpr std::size_t MAX_REST_BYTES = 8192;  // a partial line longer than this is handed over at once

void schliessen(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

void stdio_leeren() {
  std::cout.flush();
  std::cerr.flush();
  std::fflush(stdout);
  std::fflush(stderr);
}

}  // namespace

Ausgabemitschnitt::Ausgabemitschnitt(Protokollstrom& strom) : strom_(strom) {
  int rohr[2] = {-1, -1};
  int stopp[2] = {-1, -1};
  if (::pipe2(rohr, O_CLOEXEC) != 0 || ::pipe2(stopp, O_CLOEXEC) != 0) {
    for (int fd : {rohr[0], rohr[1], stopp[0], stopp[1]}) {
      if (fd >= 0) ::close(fd);
    }
    throw ProtokollFehler("Protokoll: Ausgabe kann nicht umgeleitet werden (" + std::to_string(errno) + ")");
  }
  // The read end is drained without blocking once beenden() has been called.
  ::fcntl(rohr[0], F_SETFL, ::fcntl(rohr[0], F_GETFL) | O_NONBLOCK);
  lese_fd_ = rohr[0];
  stopp_lese_fd_ = stopp[0];
  stopp_schreib_fd_ = stopp[1];

  stdio_leeren();
  alt_stdout_ = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
  alt_stderr_ = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
  for (int alt : {alt_stdout_, alt_stderr_}) {
    if (terminal_fd_ < 0 && alt >= 0 && ::isatty(alt) == 1) terminal_fd_ = ::fcntl(alt, F_DUPFD_CLOEXEC, 3);
  }
  ::dup2(rohr[1], STDOUT_FILENO);
  ::dup2(rohr[1], STDERR_FILENO);
  ::close(rohr[1]);
  std::setvbuf(stdout, nullptr, _IOLBF, BUFSIZ);

  try {
    leser_ = faden_starten([this] { lesen_(); });
  } catch (...) {
    beenden();
    throw ProtokollFehler("Protokoll: Lesefaden fuer die Ausgabe kann nicht gestartet werden");
  }
}

Ausgabemitschnitt::~Ausgabemitschnitt() {
  beenden();
  schliessen(terminal_fd_);
}

void Ausgabemitschnitt::an_terminal(std::string_view text) const noexcept {
  if (terminal_fd_ >= 0) alles_schreiben(terminal_fd_, text);
}

void Ausgabemitschnitt::beenden() noexcept {
  if (lese_fd_ < 0) return;
  stdio_leeren();
  // Put the original descriptors back first: whatever was written before this
  // point is in the pipe, and nothing written after it goes there.
  // A descriptor that had nothing behind it gets /dev/null, so that no writer
  // is left on a pipe that nobody reads any more.
  const int leer = (alt_stdout_ < 0 || alt_stderr_ < 0) ? ::open("/dev/null", O_WRONLY | O_CLOEXEC) : -1;
  ::dup2(alt_stdout_ >= 0 ? alt_stdout_ : leer, STDOUT_FILENO);
  ::dup2(alt_stderr_ >= 0 ? alt_stderr_ : leer, STDERR_FILENO);
  if (leer >= 0) ::close(leer);
  schliessen(alt_stdout_);
  schliessen(alt_stderr_);
  if (leser_.joinable()) {
    const char zeichen = 'x';
    while (::write(stopp_schreib_fd_, &zeichen, 1) < 0 && errno == EINTR) {
    }
    leser_.join();
  }
  schliessen(lese_fd_);
  schliessen(stopp_lese_fd_);
  schliessen(stopp_schreib_fd_);
}

void Ausgabemitschnitt::lesen_() noexcept {
  try {
    std::string rest;
    char puffer[65536];
    bool soll_enden = false;
    for (;;) {
      pollfd warten[2] = {{lese_fd_, POLLIN, 0}, {stopp_lese_fd_, POLLIN, 0}};
      const int bereit = soll_enden ? 1 : ::poll(warten, 2, rest.empty() ? -1 : LEERLAUF_MS);
      if (bereit < 0 && errno == EINTR) continue;
      if (!soll_enden && (warten[1].revents & POLLIN)) soll_enden = true;

      const ssize_t gelesen = ::read(lese_fd_, puffer, sizeof puffer);
      if (gelesen > 0) {
        rest.append(puffer, static_cast<std::size_t>(gelesen));
        const auto letztes_ende = rest.rfind('\n');
        if (letztes_ende != std::string::npos) {
          strom_.write(std::string_view(rest).substr(0, letztes_ende + 1));
          rest.erase(0, letztes_ende + 1);
        }
        if (rest.size() > MAX_REST_BYTES) {
          strom_.write(rest);
          rest.clear();
        }
        continue;
      }
      if (gelesen < 0 && errno == EINTR) continue;
      // Nothing more to read right now (EAGAIN), or every writer is gone (0).
      if (!rest.empty()) {
        strom_.write(rest);
        rest.clear();
      }
      if (soll_enden || gelesen == 0 || bereit < 0) return;
    }
  } catch (...) {
    // The reader never lets an exception escape; output is lost, the program runs on.
  }
}

}  // namespace fieldreel
