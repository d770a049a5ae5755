/*
 * Wraps POSIX file calls so that most failures come back as an errno value instead of an
 * exception. Both ways of writing run through alles_schreiben, while begrenzt_lesen opens a file,
 * judges the open descriptor and only then reads it. To replace a file durably, a caller runs
 * datei_synchron_schreiben on a temporary, renames it and then calls ordner_syncen.
 */
#include "common/datei.hpp"

#include <fstream>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace fieldreel {

int Deskriptor::schliessen() {
  if (fd_ < 0) return 0;
  const int ergebnis = ::close(fd_) == 0 ? 0 : errno;
  // Cleared after a failed close too, because the number may already belong to a file opened by
  // another thread; the destructor then closes nothing twice.
  fd_ = -1;
  return ergebnis;
}

namespace fs = std::filesystem;

int alles_schreiben(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t geschrieben = ::write(fd, text.data(), text.size());
    if (geschrieben < 0 && errno == EINTR) continue;
    if (geschrieben <= 0) return geschrieben < 0 ? errno : EIO;
    // A write may take only a part: of 10 bytes with 4 taken, the next round offers the remaining
    // 6.
    text.remove_prefix(static_cast<std::size_t>(geschrieben));
  }
  return 0;
}

namespace {

// Why a file that opened is still not read; 0 when it may be read.
int unlesbar_grund(const struct stat& angaben, std::size_t hoechstens_bytes) {
  if (S_ISDIR(angaben.st_mode)) return EISDIR;
  if (!S_ISREG(angaben.st_mode)) return EINVAL;
  if (static_cast<std::uintmax_t>(angaben.st_size) > hoechstens_bytes) return EFBIG;
  return 0;
}

// Reads fd to its end into inhalt; EFBIG once more than hoechstens_bytes came.
int bis_zum_ende_lesen(int fd, std::size_t hoechstens_bytes, std::string& inhalt) {
  char puffer[16384];
  for (;;) {
    const ssize_t gelesen = ::read(fd, puffer, sizeof puffer);
    if (gelesen < 0 && errno == EINTR) continue;
    if (gelesen < 0) return errno;
    if (gelesen == 0) return 0;
    inhalt.append(puffer, static_cast<std::size_t>(gelesen));
    // Checked after appending, so inhalt can pass the bound by at most one buffer before reading
    // stops.
    if (inhalt.size() > hoechstens_bytes) return EFBIG;
  }
}

}  // namespace

int begrenzt_lesen(const fs::path& pfad, std::size_t hoechstens_bytes, std::string& inhalt, Verweis verweis) {
  inhalt.clear();
  const int fd = ::open(pfad.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | (verweis == Verweis::ablehnen ? O_NOFOLLOW : 0));
  if (fd < 0) return errno;
  struct stat angaben{};
  int fehler_nummer = ::fstat(fd, &angaben) != 0 ? errno : unlesbar_grund(angaben, hoechstens_bytes);
  if (fehler_nummer == 0) fehler_nummer = bis_zum_ende_lesen(fd, hoechstens_bytes, inhalt);
  ::close(fd);
  return fehler_nummer;
}

int datei_synchron_schreiben(const fs::path& pfad, std::string_view text) {
  const int fd = ::open(pfad.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return errno;
  if (const int fehler_nummer = alles_schreiben(fd, text); fehler_nummer != 0) {
    ::close(fd);
    return fehler_nummer;
  }
  const int sync_fehler = ::fsync(fd) == 0 ? 0 : errno;
  const int schliess_fehler = ::close(fd) == 0 ? 0 : errno;
  return sync_fehler != 0 ? sync_fehler : schliess_fehler;
}

void ordner_syncen(const fs::path& ordner) {
  // A bare file name has an empty parent path, which stands for the current folder here.
  const int fd = ::open(ordner.empty() ? "." : ordner.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

std::string datei_anfang(const std::filesystem::path& pfad, std::size_t hoechstens_bytes) {
  std::ifstream datei(pfad, std::ios::binary);
  if (!datei) return {};
  std::string anfang(hoechstens_bytes, '\0');
  datei.read(anfang.data(), static_cast<std::streamsize>(anfang.size()));
  // A 10-byte file read with a bound of 64 sets the stream's fail state, yet gcount gives 10 and
  // the zero padding is cut off.
  anfang.resize(static_cast<std::size_t>(datei.gcount()));
  return anfang;
}

}  // namespace fieldreel
