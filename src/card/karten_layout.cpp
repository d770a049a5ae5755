/*
 * Decides from names and file status what belongs to a card's layout. The status checks ask about
 * the path itself without following a link, and a failed query counts as no match instead of
 * throwing.
 */
#include "card/karten_layout.hpp"

#include <algorithm>
#include <system_error>

#include "common/text.hpp"

namespace fieldreel::card {

namespace fs = std::filesystem;

bool ist_tag_ordner_name(std::string_view name) {
  return name.size() == 8 && std::all_of(name.begin(), name.end(), ist_ziffer);
}

// Nothing is required between prefix and ending: "VID_.mp4" has exactly 8 characters and passes.
bool ist_kamera_aufnahme_name(std::string_view name) {
  const std::string klein_name = klein(name);
  return klein_name.size() >= 8 && klein_name.starts_with("vid_") && klein_name.ends_with(".mp4");
}

bool ist_blanker_dateiname(std::string_view name) {
  // The length 3 is given because the NUL would otherwise end the character set early.
  return !name.empty() && name != "." && name != ".." && name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

bool ist_echter_ordner(const fs::path& pfad) {
  std::error_code fehler;
  return fs::is_directory(fs::symlink_status(pfad, fehler));
}

bool ist_echte_datei(const fs::path& pfad) {
  std::error_code fehler;
  return fs::is_regular_file(fs::symlink_status(pfad, fehler));
}

std::vector<std::string> eintraege(const fs::path& ordner, Eintragsart art) {
  std::vector<std::string> namen;
  std::error_code fehler;
  fs::directory_iterator lauf(ordner, fehler);
  // An error while opening or advancing ends the loop, but names found so far are still sorted and
  // returned. A failed status query has its own error code and skips just that entry.
  for (; !fehler && lauf != fs::directory_iterator(); lauf.increment(fehler)) {
    std::error_code art_fehler;
    const fs::file_status status = lauf->symlink_status(art_fehler);
    if (art_fehler) continue;
    const bool passt = art == Eintragsart::ordner ? fs::is_directory(status) : fs::is_regular_file(status);
    if (passt) namen.push_back(lauf->path().filename().string());
  }
  std::sort(namen.begin(), namen.end());
  return namen;
}

}  // namespace fieldreel::card
