/*
 * Lists a folder's video files with their sizes in a single pass.
 */
#include "library/video_dateien.hpp"

#include <utility>

#include "library/namen.hpp"

namespace fieldreel::library {

namespace fs = std::filesystem;

std::vector<VideoDatei> video_dateien(const fs::path& ordner, std::error_code& fehler) {
  std::vector<VideoDatei> dateien;
  fehler.clear();
  for (fs::directory_iterator it(ordner, fehler), ende; !fehler && it != ende; it.increment(fehler)) {
    std::string name = it->path().filename().string();
    // Errors of one entry are kept apart from fehler, which controls the loop, so an unreadable
    // entry is skipped without ending the listing.
    std::error_code einzeln;
    if (!hat_video_endung(name) || !it->is_regular_file(einzeln)) continue;
    const std::uintmax_t groesse = fs::file_size(it->path(), einzeln);
    if (!einzeln) dateien.push_back(VideoDatei{std::move(name), groesse});
  }
  return dateien;
}

}  // namespace fieldreel::library
