#pragma once
// The stored metadata file of a recording in the preview folder, as far as the
// recording list reads it. The list never probes a recording: it only copies
// what an earlier probe stored. Thread-safe (no shared state); never throws.

#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace fieldreel::library {

// The cache key of a recording: its name without extension, "__", its size in
// bytes ("Spiel__73400320" for Spiel.mp4 of 73400320 bytes).
std::string vorschau_stamm(std::string_view name, std::uint64_t groesse_bytes);

// The object of key + ".json" in the preview folder; an empty object when the
// file is missing, unreadable or not a JSON object.
nlohmann::json lies_meta_datei(const std::filesystem::path& vorschau_ordner, std::string_view name,
                               std::uint64_t groesse_bytes);

}  // namespace fieldreel::library
