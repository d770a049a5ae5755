#pragma once
// The version rule shared by every file of the preview folder: a cache file
// carries the modification time of the recording it was made from, and counts
// only while that time matches the recording's (within 2 s, as file systems
// store times with different precision). A recording replaced under the same
// name and size thus never gets the old entries. Thread-safe (no shared
// state); nothing here throws.

#include <cstdint>
#include <filesystem>
#include <optional>

namespace fieldreel::library {

// Size and modification time of a recording.
struct AufnahmeStand {
  std::uintmax_t groesse_bytes = 0;
  std::filesystem::file_time_type mtime;
};

// nullopt when the recording is no regular file or cannot be read.
std::optional<AufnahmeStand> stand_von(const std::filesystem::path& aufnahme);

bool ist_nichtleere_datei(const std::filesystem::path& datei);

// A non-empty cache file made from the recording version with this time.
bool ist_aktuell(const std::filesystem::path& datei, std::filesystem::file_time_type aufnahme_mtime);

// Gives the finished temporary file the recording's time and moves it onto the
// target; false when the move failed (the temporary file then stays).
bool einsetzen(const std::filesystem::path& teil, const std::filesystem::path& ziel,
               std::filesystem::file_time_type aufnahme_mtime);

}  // namespace fieldreel::library
