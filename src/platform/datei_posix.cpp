/*
 * Renames without replacing, and reads and sets file times, through direct system calls whose
 * errno comes back as an error code. The rename deals first with two names for one file, then
 * tries the kernel's no-replace rename, and checks by itself only where that is unsupported.
 */
#include "platform/datei.hpp"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>

namespace fieldreel::platform {

namespace fs = std::filesystem;

namespace {

std::error_code letzter_fehler() { return {errno, std::generic_category()}; }

timespec als_timespec(std::chrono::system_clock::time_point zeitpunkt) {
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(zeitpunkt.time_since_epoch()).count();
  timespec ergebnis{};
  ergebnis.tv_sec = static_cast<time_t>(ns / 1'000'000'000);
  ergebnis.tv_nsec = static_cast<long>(ns % 1'000'000'000);
  // Division rounds toward zero, so a time before 1970 leaves a negative remainder, which timespec
  // does not allow: -1.5 s first gives -1 and -500,000,000, then -2 and 500,000,000.
  if (ergebnis.tv_nsec < 0) {
    ergebnis.tv_nsec += 1'000'000'000;
    ergebnis.tv_sec -= 1;
  }
  return ergebnis;
}

std::chrono::system_clock::time_point als_zeitpunkt(const timespec& zeit) {
  const auto dauer = std::chrono::seconds(zeit.tv_sec) + std::chrono::nanoseconds(zeit.tv_nsec);
  return std::chrono::system_clock::time_point(std::chrono::duration_cast<std::chrono::system_clock::duration>(dauer));
}

}  // namespace

std::error_code umbenennen_ohne_ersetzen(const fs::path& alt, const fs::path& neu) {
  std::error_code fehler;
  // A missing neu gives false here, so fehler need not be looked at.
  if (fs::equivalent(alt, neu, fehler)) {
    if (::rename(alt.c_str(), neu.c_str()) != 0) return letzter_fehler();
    return {};
  }
  if (::renameat2(AT_FDCWD, alt.c_str(), AT_FDCWD, neu.c_str(), RENAME_NOREPLACE) == 0) return {};
  // These two codes mean that the file system or the kernel lacks the no-replace rename; other
  // failures, an existing target among them, are final.
  if (errno != EINVAL && errno != ENOSYS) return letzter_fehler();
  // The file system cannot rename without replacing.
  if (fs::exists(fs::symlink_status(neu, fehler))) return std::make_error_code(std::errc::file_exists);
  if (::rename(alt.c_str(), neu.c_str()) != 0) return letzter_fehler();
  return {};
}

std::error_code lies_dateizeiten(const fs::path& pfad, Dateizeiten& zeiten) {
  struct stat angaben {};
  if (::stat(pfad.c_str(), &angaben) != 0) return letzter_fehler();
  zeiten.zugriff = als_zeitpunkt(angaben.st_atim);
  zeiten.aenderung = als_zeitpunkt(angaben.st_mtim);
  return {};
}

std::error_code setze_dateizeiten(const fs::path& pfad, const Dateizeiten& zeiten) {
  // utimensat expects the access time first, then the modification time.
  const timespec werte[2] = {als_timespec(zeiten.zugriff), als_timespec(zeiten.aenderung)};
  if (::utimensat(AT_FDCWD, pfad.c_str(), werte, 0) != 0) return letzter_fehler();
  return {};
}

}  // namespace fieldreel::platform
