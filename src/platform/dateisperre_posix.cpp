/*
 * Locks byte 0 of a file and ties the lock to a descriptor owned by one Dateisperre. Moving hands
 * the descriptor on and leaves -1 behind; closing it drops the lock.
 */
#include "platform/dateisperre.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace fieldreel::platform {

Dateisperre::Dateisperre(Dateisperre&& andere) noexcept : fd_(std::exchange(andere.fd_, -1)) {}

Dateisperre& Dateisperre::operator=(Dateisperre&& andere) noexcept {
  if (this != &andere) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(andere.fd_, -1);
  }
  return *this;
}

Dateisperre::~Dateisperre() {
  if (fd_ >= 0) ::close(fd_);
}

Dateisperre Dateisperre::versuchen(const std::filesystem::path& datei, SperrStand& stand) {
  const int fd = ::open(datei.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) {
    stand = SperrStand::nicht_moeglich;
    return {};
  }
  // Zeroing matters beyond the fields set below: OFD commands require l_pid to be 0.
  struct flock sperre {};
  sperre.l_type = F_WRLCK;
  sperre.l_whence = SEEK_SET;
  sperre.l_start = 0;
  sperre.l_len = 1;
  if (::fcntl(fd, F_OFD_SETLK, &sperre) == 0) {
    stand = SperrStand::gehalten;
    return Dateisperre(fd);
  }
  // Saved because close may overwrite errno.
  const int fehler = errno;
  ::close(fd);
  // POSIX permits either code for a lock held elsewhere.
  stand = fehler == EAGAIN || fehler == EACCES ? SperrStand::woanders : SperrStand::nicht_moeglich;
  return {};
}

}  // namespace fieldreel::platform
