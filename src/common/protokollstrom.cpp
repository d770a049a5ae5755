/*
 * Appends text to a log file and starts a new file when the old one has grown too large. Renaming
 * happens only in datei_oeffnen_, so a rotation is simply a close followed by an open. An fd_ of
 * -1 marks the stream as closed, and write then tries to open it first.
 */
#include "common/protokollstrom.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>

#include "common/absturzbericht.hpp"
#include "common/datei.hpp"

namespace fieldreel {

namespace fs = std::filesystem;

Protokollstrom::Protokollstrom(fs::path ordner, std::uint64_t max_bytes, Absturzbericht absturzbericht)
    : pfad_(ordner / "protokoll.txt"),
      alt_pfad_(ordner / "protokoll.alt.txt"),
      max_bytes_(max_bytes),
      absturzbericht_(absturzbericht) {
  std::error_code fehler;
  fs::create_directories(ordner, fehler);
  if (fehler) {
    throw ProtokollFehler("Protokoll: Ordner " + ordner.string() + " kann nicht angelegt werden (" +
                          std::to_string(fehler.value()) + ")");
  }
  if (!datei_oeffnen_()) {
    throw ProtokollFehler("Protokoll: " + pfad_.string() + " kann nicht geoeffnet werden (" +
                          std::to_string(errno) + ")");
  }
}

Protokollstrom::~Protokollstrom() {
  std::lock_guard sperre(lock_);
  datei_schliessen_();
}

bool Protokollstrom::datei_oeffnen_() noexcept {
  struct stat info {};
  // A file of exactly max_bytes_ is still appended to. If the rename fails, the oversized file is
  // opened again and the next write makes another attempt.
  if (::stat(pfad_.c_str(), &info) == 0 && static_cast<std::uint64_t>(info.st_size) > max_bytes_) {
    ::rename(pfad_.c_str(), alt_pfad_.c_str());
  }
  fd_ = ::open(pfad_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd_ < 0) {
    // No call may come between the failed open and the return, because the constructor puts errno
    // into its message.
    groesse_bytes_ = 0;
    return false;
  }
  groesse_bytes_ = ::fstat(fd_, &info) == 0 ? static_cast<std::uint64_t>(info.st_size) : 0;
  if (absturzbericht_ == Absturzbericht::scharf) absturzbericht_scharf(fd_);
  return true;
}

void Protokollstrom::datei_schliessen_() noexcept {
  if (fd_ < 0) return;
  // Disarmed before the close: the crash dump was given this descriptor, and the system may hand
  // the same number to another file next.
  if (absturzbericht_ == Absturzbericht::scharf) absturzbericht_aus();
  ::close(fd_);
  fd_ = -1;
}

std::size_t Protokollstrom::write(std::string_view text) {
  if (text.empty()) return 0;
  try {
    std::string datei_text;
    datei_text.reserve(text.size() + 16);
    std::uint64_t zeilenenden = 0;
    for (char zeichen : text) {
      if (zeichen == '\n') {
        datei_text.push_back('\r');
        ++zeilenenden;
      }
      datei_text.push_back(zeichen);
    }
    std::lock_guard sperre(lock_);
    if (fd_ < 0 && !datei_oeffnen_()) return text.size();
    alles_schreiben(fd_, datei_text);
    // For "a\nb\n" this adds 4 + 2 = 6, the length of datei_text with its two added carriage
    // returns.
    groesse_bytes_ += text.size() + zeilenenden;
    if (groesse_bytes_ > max_bytes_) {
      datei_schliessen_();
      datei_oeffnen_();
    }
  } catch (...) {
    // Logging never makes the program fail.
  }
  return text.size();
}

void Protokollstrom::flush() {
  std::lock_guard sperre(lock_);
}

std::uint64_t Protokollstrom::groesse_bytes() const {
  std::lock_guard sperre(lock_);
  return groesse_bytes_;
}

}  // namespace fieldreel
