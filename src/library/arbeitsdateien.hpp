#pragma once
// The start-up clean-up of working files in the video folder: files of jobs
// that ended without finishing them. Younger working files may still belong to a
// job of another running copy and stay.
// Touches only regular files named DOWNSCALE_ARBEITS_PRAEFIX... in the video folder;
// failures on single files are ignored. Never throws.

#include <chrono>
#include <cstddef>

#include "common/orte.hpp"

namespace fieldreel::library {

inline constexpr long long ARBEITSDATEI_MAX_ALTER_SEKUNDEN = 43200;

// Deletes every working file whose modification time lies more than
// ARBEITSDATEI_MAX_ALTER_SEKUNDEN before jetzt. Returns how many were deleted.
std::size_t raeume_alte_arbeitsdateien(const Orte& orte,
                                       std::chrono::system_clock::time_point jetzt = std::chrono::system_clock::now());

}  // namespace fieldreel::library
