/*
 * Makes the descriptors for a child's streams and reads them back. The makers hand ownership to Fd
 * or throw; the readers borrow a plain descriptor and leave it open.
 */
#include "platform/prozess_fd.hpp"

#include <cstdlib>
#include <system_error>

#include <fcntl.h>

namespace fieldreel::platform::prozess_intern {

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
  // Fallback where O_TMPFILE fails: a named file, unlinked at once, lives on through its
  // descriptor.
  std::string muster = ordner + "/fieldreel_fehler_XXXXXX";
  fd = ::mkostemp(muster.data(), O_CLOEXEC);
  if (fd < 0) throw std::system_error(errno, std::generic_category(), "Temporaere Datei");
  ::unlink(muster.c_str());
  return Fd(fd);
}

bool lesen_in(int fd, std::string& ziel) {
  char puffer[65536];
  while (true) {
    ssize_t n = ::read(fd, puffer, sizeof puffer);
    if (n > 0) {
      ziel.append(puffer, static_cast<std::size_t>(n));
      return true;
    }
    if (n < 0 && errno == EINTR) continue;
    // A non-blocking descriptor with nothing to read yet is not at its end; ziel stays unchanged.
    if (n < 0 && errno == EAGAIN) return true;
    return false;
  }
}

std::string datei_ganz_lesen(int fd) {
  std::string inhalt;
  if (::lseek(fd, 0, SEEK_SET) < 0) return inhalt;
  // A 150000-byte file typically takes reads of 65536, 65536 and 18928 bytes; the fourth gives 0
  // and ends the loop.
  while (lesen_in(fd, inhalt)) {
  }
  return inhalt;
}

}  // namespace fieldreel::platform::prozess_intern
