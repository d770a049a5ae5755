#include "server/http/socket_strom.hpp"

#include <boost/asio/error.hpp>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <unistd.h>

namespace fieldreel::http {

namespace {

boost::system::error_code systemfehler(int nummer) {
  return boost::system::error_code(nummer, boost::system::system_category());
}

// SIGPIPE is blocked on a thread at its first file send and left blocked: the
// threads that send files are the server's connection threads, and every other
// write of theirs uses MSG_NOSIGNAL. Costs no call per request after the first.
void sigpipe_sperren() {
  thread_local bool gesperrt = false;
  if (gesperrt) return;
  sigset_t sigpipe;
  sigemptyset(&sigpipe);
  sigaddset(&sigpipe, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &sigpipe, nullptr);
  gesperrt = true;
}

// Consumes a SIGPIPE that a failed sendfile of this thread left pending.
void sigpipe_verbrauchen() {
  sigset_t sigpipe;
  sigemptyset(&sigpipe);
  sigaddset(&sigpipe, SIGPIPE);
  const timespec sofort{0, 0};
  sigtimedwait(&sigpipe, nullptr, &sofort);
}

}  // namespace

SocketStrom::SocketStrom(int fd, int lese_zeitlimit_ms, int sende_zeitlimit_ms)
    : fd_(fd), lese_zeitlimit_ms_(lese_zeitlimit_ms), sende_zeitlimit_ms_(sende_zeitlimit_ms) {
  // Non-blocking, so that no call can wait past the time-outs of poll() (a socket
  // accepted with SOCK_NONBLOCK already is).
  const int flags = ::fcntl(fd_, F_GETFL, 0);
  if (flags >= 0 && (flags & O_NONBLOCK) == 0) ::fcntl(fd_, F_SETFL, flags | O_NONBLOCK);
  // Answers are written in few large pieces (head held back with MSG_MORE when a
  // body follows): Nagle would only hold the last short segment back until the
  // peer's delayed acknowledgement.
  const int an = 1;
  ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &an, sizeof an);
}

SocketStrom::~SocketStrom() {
  if (fd_ >= 0) ::close(fd_);
}

bool SocketStrom::nochmal_nach_(int nummer, short ereignis, int zeitlimit_ms, std::optional<Uhr::time_point> frist,
                                boost::system::error_code& fehler) {
  if (nummer == EINTR) return true;
  if (nummer != EAGAIN && nummer != EWOULDBLOCK) {
    fehler = systemfehler(nummer);
    return false;
  }
  const auto ende_idle = Uhr::now() + std::chrono::milliseconds(zeitlimit_ms);
  const auto ende = frist ? std::min(*frist, ende_idle) : ende_idle;
  for (;;) {
    const auto rest = std::chrono::duration_cast<std::chrono::milliseconds>(ende - Uhr::now()).count();
    if (rest <= 0) {
      fehler = systemfehler(ETIMEDOUT);
      return false;
    }
    pollfd eintrag{fd_, ereignis, 0};
    const int ergebnis = ::poll(&eintrag, 1, static_cast<int>(std::min<long long>(rest, 60'000)));
    if (ergebnis < 0) {
      if (errno == EINTR) continue;
      fehler = systemfehler(errno);
      return false;
    }
    // Readiness, an error or a hang-up: the following call reports which.
    if (ergebnis > 0) return true;
  }
}

std::size_t SocketStrom::lies_(void* ziel, std::size_t laenge, boost::system::error_code& fehler) {
  // Read first, wait only when nothing is there (the request usually is).
  for (;;) {
    const ssize_t n = ::recv(fd_, ziel, laenge, 0);
    if (n > 0) {
      fehler = {};
      return static_cast<std::size_t>(n);
    }
    if (n == 0) {
      fehler = boost::asio::error::eof;
      return 0;
    }
    if (!nochmal_nach_(errno, POLLIN, lese_zeitlimit_ms_, lesefrist_, fehler)) return 0;
  }
}

void SocketStrom::sende(const void* daten, std::size_t laenge, boost::system::error_code& fehler,
                        Fortsetzung fortsetzung) {
  const char* zeiger = static_cast<const char*>(daten);
  const int mehr = fortsetzung == Fortsetzung::folgt ? MSG_MORE : 0;
  fehler = {};
  // Send first, wait only when the send buffer is full.
  while (laenge > 0) {
    const ssize_t n = ::send(fd_, zeiger, laenge, MSG_NOSIGNAL | MSG_DONTWAIT | mehr);
    if (n < 0) {
      if (!nochmal_nach_(errno, POLLOUT, sende_zeitlimit_ms_, std::nullopt, fehler)) return;
      continue;
    }
    zeiger += n;
    laenge -= static_cast<std::size_t>(n);
  }
}

std::uint64_t SocketStrom::sende_datei(int datei_fd, std::uint64_t offset, std::uint64_t laenge,
                                       std::size_t block_bytes, boost::system::error_code& fehler) {
  sigpipe_sperren();
  fehler = {};
  std::uint64_t gesendet = 0;
  off_t position = static_cast<off_t>(offset);
  while (gesendet < laenge) {
    const std::size_t block = static_cast<std::size_t>(std::min<std::uint64_t>(block_bytes, laenge - gesendet));
    const ssize_t n = ::sendfile(fd_, datei_fd, &position, block);
    if (n < 0) {
      if (!nochmal_nach_(errno, POLLOUT, sende_zeitlimit_ms_, std::nullopt, fehler)) break;
      continue;
    }
    if (n == 0) break;  // the file ended early
    gesendet += static_cast<std::uint64_t>(n);
  }
  if (fehler.value() == EPIPE) sigpipe_verbrauchen();
  return gesendet;
}

void SocketStrom::abschneiden() noexcept {
  // Without this, the kernel would go on pushing up to the whole send buffer
  // (megabytes) to a player that has stopped reading, long after the cut.
  const linger sofort{1, 0};
  ::setsockopt(fd_, SOL_SOCKET, SO_LINGER, &sofort, sizeof sofort);
  ::shutdown(fd_, SHUT_RDWR);
}

bool ist_trennungsfehler(const boost::system::error_code& fehler) {
  if (fehler == boost::asio::error::eof) return true;
  if (fehler.category() != boost::system::system_category()) return false;
  const int nummer = fehler.value();
  return nummer == ECONNRESET || nummer == ECONNABORTED || nummer == EPIPE || nummer == ENOTCONN;
}

bool ist_zeitueberschreitung(const boost::system::error_code& fehler) {
  return fehler.category() == boost::system::system_category() && fehler.value() == ETIMEDOUT;
}

}  // namespace fieldreel::http
