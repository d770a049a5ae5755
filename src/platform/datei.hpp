#pragma once
// File operations whose semantics the program needs beyond std::filesystem:
// a rename that never replaces an existing target (as renames behave on the
// coach's Windows volumes), and setting both access and modification time.
// Thread-safe (no shared state). Never throws; failures come back as error codes.

#include <chrono>
#include <filesystem>
#include <system_error>

namespace fieldreel::platform {

// Renames alt to neu and fails with std::errc::file_exists when neu exists,
// without a window in which another file at neu could be replaced. When alt and
// neu name the same file (a change of letter case on a case-insensitive volume)
// the rename is done as such. On a file system that cannot rename without
// replacing, the check and the rename are two steps.
std::error_code umbenennen_ohne_ersetzen(const std::filesystem::path& alt, const std::filesystem::path& neu);

// The access and modification time of a file (symbolic links followed).
struct Dateizeiten {
  std::chrono::system_clock::time_point zugriff;
  std::chrono::system_clock::time_point aenderung;
};

std::error_code lies_dateizeiten(const std::filesystem::path& pfad, Dateizeiten& zeiten);
std::error_code setze_dateizeiten(const std::filesystem::path& pfad, const Dateizeiten& zeiten);

}  // namespace fieldreel::platform
