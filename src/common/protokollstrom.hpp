#pragma once
// The log file as a stream: protokoll.txt in a folder, with CR LF line ends,
// rotated into protokoll.alt.txt when it grows past a size limit.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <string_view>

namespace fieldreel {

inline constexpr std::uint64_t PROTOKOLL_MAX_BYTES = 2097152;

// Set-up failure of the log (folder or file cannot be created or opened).
class ProtokollFehler : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Whether the stream points the process's crash dump at its file. Only the one
// process-wide log does; streams made by tests do not.
enum class Absturzbericht { scharf, aus };

// Writes text into protokoll.txt and rotates it by size.
//
// Bytes are written as given except that every line feed becomes CR LF; the size
// counter is the file's size at opening plus, per write, the text's length in
// bytes plus one byte per line feed. When a write takes the counter above the
// limit, the file is closed and opened again right after that write, which moves
// it to protokoll.alt.txt (replacing an older one); the next write is the first
// of the new file. Nothing is buffered in the process: when write returns, the
// bytes have been handed to the file, so a crash loses no finished line.
//
// Thread-safe: one lock makes every write and every rotation atomic, so texts of
// different threads never interleave within one call. After construction no
// call throws: a failure inside writing or rotating is swallowed, and a stream
// whose file could not be reopened tries again on the next write.
class Protokollstrom {
 public:
  // Creates the folder when missing and opens protokoll.txt for appending; a
  // protokoll.txt already larger than max_bytes becomes protokoll.alt.txt first.
  // Throws ProtokollFehler when the folder cannot be created or the file opened.
  Protokollstrom(std::filesystem::path ordner, std::uint64_t max_bytes = PROTOKOLL_MAX_BYTES,
                 Absturzbericht absturzbericht = Absturzbericht::aus);
  ~Protokollstrom();
  Protokollstrom(const Protokollstrom&) = delete;
  Protokollstrom& operator=(const Protokollstrom&) = delete;

  // Takes the whole text; returns its length in bytes (0 for an empty text).
  std::size_t write(std::string_view text);
  // Waits for a write or rotation in progress. There is no buffer to empty.
  void flush();

  std::uint64_t groesse_bytes() const;
  const std::filesystem::path& pfad() const { return pfad_; }
  const std::filesystem::path& alt_pfad() const { return alt_pfad_; }

 private:
  // Rotates when the file is over the limit, opens it, reads its size and arms
  // the crash dump. Called with lock_ held (or from the constructor).
  bool datei_oeffnen_() noexcept;
  void datei_schliessen_() noexcept;

  const std::filesystem::path pfad_;
  const std::filesystem::path alt_pfad_;
  const std::uint64_t max_bytes_;
  const Absturzbericht absturzbericht_;
  mutable std::mutex lock_;  // guards fd_, groesse_bytes_ and every write into the file
  int fd_ = -1;
  std::uint64_t groesse_bytes_ = 0;
};

}  // namespace fieldreel
