#pragma once
// Writing to descriptors and files: every byte or an error number, and files
// that survive a crash or power loss (content and folder entry reach the disk
// before the caller goes on).

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace fieldreel {

// Owns one open file descriptor (or none, -1) and closes it when it goes.
// Not copyable; one thread at a time.
class Deskriptor {
 public:
  explicit Deskriptor(int fd) : fd_(fd) {}
  ~Deskriptor() { schliessen(); }
  Deskriptor(const Deskriptor&) = delete;
  Deskriptor& operator=(const Deskriptor&) = delete;
  int fd() const { return fd_; }
  // Closes it now: 0, or the errno of a failing close (the descriptor is gone
  // either way). Later calls give 0.
  int schliessen();

 private:
  int fd_;
};

// Writes all of text to fd, again after an interrupted call (EINTR). Returns 0,
// or the errno of the failing write (EIO when a write takes no byte). Only
// write(2) is called, so a signal handler may use it.
int alles_schreiben(int fd, std::string_view text);

// Writes text as the whole content of pfad (created or truncated) and syncs it
// to disk. Returns 0, or the errno of the first failing step.
int datei_synchron_schreiben(const std::filesystem::path& pfad, std::string_view text);

// Reads the whole content of pfad into inhalt, but only when it is a regular
// file of at most hoechstens_bytes: the open does not block (a FIFO there), and
// a device or a runaway file is never read. Returns 0, ENOENT when nothing is
// there, EISDIR for a folder, EINVAL for any other non-regular file, EFBIG when
// it is larger than the bound (also when it grows while being read), or the
// errno of the failing open or read. inhalt is unspecified on failure.
// With Verweis::ablehnen a symbolic link at pfad itself is not followed (ELOOP).
enum class Verweis { folgen, ablehnen };
int begrenzt_lesen(const std::filesystem::path& pfad, std::size_t hoechstens_bytes, std::string& inhalt,
                   Verweis verweis = Verweis::folgen);

// The first bytes of a file, at most hoechstens_bytes; empty when it cannot be read.
std::string datei_anfang(const std::filesystem::path& pfad, std::size_t hoechstens_bytes);

// Syncs a folder, so that a rename inside it is on disk. Failures are ignored.
void ordner_syncen(const std::filesystem::path& ordner);

}  // namespace fieldreel
