#pragma once
// Inside the process runner: owned file descriptors, the pipes, null device and
// anonymous file a child's standard descriptors are made of, and reading them.
// Not for use outside platform/prozess_*.cpp.
//
// Every descriptor made here is close-on-exec. Making one throws
// std::system_error; reading never throws.

#include <cerrno>
#include <string>

#include <unistd.h>

namespace fieldreel::platform::prozess_intern {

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

// Both ends of one pipe.
struct Rohr {
  Fd lesen;
  Fd schreiben;
};

Rohr rohr_anlegen();

// /dev/null opened with `modus` (O_RDONLY or O_WRONLY).
Fd null_geraet(int modus);

// A read-write file without a name in TMPDIR (or /tmp), gone when the last
// descriptor closes.
Fd anonyme_datei();

// Appends what is available; false at end of file or on error.
bool lesen_in(int fd, std::string& ziel);

// The whole content of a file from its start.
std::string datei_ganz_lesen(int fd);

}  // namespace fieldreel::platform::prozess_intern
