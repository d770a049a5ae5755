#pragma once
// The video files directly in a folder with their sizes, as the preview
// clean-up and the card reader's "already there" check need them. Only names
// and sizes are read. Thread-safe (no shared state); never throws except
// std::bad_alloc.

#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace fieldreel::library {

struct VideoDatei {
  std::string name;
  std::uintmax_t groesse_bytes = 0;
};

// The entries with a video extension (hat_video_endung, working files included)
// that are regular files, symbolic links followed, in listing order. An entry
// whose size cannot be read is left out. fehler is set when the folder cannot
// be listed to its end; the list then holds what was read before.
std::vector<VideoDatei> video_dateien(const std::filesystem::path& ordner, std::error_code& fehler);

}  // namespace fieldreel::library
