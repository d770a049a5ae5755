#pragma once
// A lock between running copies of the program: one byte of a lock file,
// locked without waiting. Whoever holds it owns what the file guards (the
// upload-version queue) until the lock is destroyed or the process ends.
//
// The lock belongs to its own open file description (Linux "OFD" locks), so
// closing some other descriptor of the same file in this process, which drops
// a classic fcntl lock, leaves it in place; and two holders in one process
// exclude each other like two processes do. The descriptor is close-on-exec,
// so no child keeps the lock alive. Thread-safe (no shared state). Never throws.

#include <filesystem>
#include <memory>

namespace fieldreel::platform {

// What trying to take the lock found.
enum class SperrStand {
  gehalten,       // this copy holds it
  woanders,       // another holder has it
  nicht_moeglich  // the file cannot be created or opened, or cannot be locked at all
};

// A held lock; releasing it closes its descriptor.
class Dateisperre {
 public:
  Dateisperre() = default;
  Dateisperre(Dateisperre&& andere) noexcept;
  Dateisperre& operator=(Dateisperre&& andere) noexcept;
  Dateisperre(const Dateisperre&) = delete;
  Dateisperre& operator=(const Dateisperre&) = delete;
  ~Dateisperre();

  // Creates the file when needed (O_RDWR|O_CREAT|O_CLOEXEC) and locks byte 0
  // for writing without waiting. stand tells what happened; the lock holds
  // only when it is gehalten.
  static Dateisperre versuchen(const std::filesystem::path& datei, SperrStand& stand);

  bool haelt() const { return fd_ >= 0; }

 private:
  explicit Dateisperre(int fd) : fd_(fd) {}
  int fd_ = -1;
};

}  // namespace fieldreel::platform
