/*
 * Deletes outdated files from the highlights folder and its export folder and counts them. Both
 * passes share one helper, which takes the age limit and a test on the file name; neither descends
 * into subfolders.
 */
#include "render/render_reste.hpp"

#include <string>
#include <system_error>

#include "common/dateinamen.hpp"
#include "render/begleitdateien.hpp"

namespace fieldreel::render {

namespace fs = std::filesystem;

namespace {

bool endet_mit(const std::string& text, const std::string& ende) {
  return text.size() >= ende.size() && text.compare(text.size() - ende.size(), ende.size(), ende) == 0;
}

template <class Passt>
std::size_t alte_dateien_entfernen(const fs::path& ordner, double max_alter_s, fs::file_time_type jetzt,
                                   Passt passt) {
  std::size_t entfernt = 0;
  std::error_code fehler;
  fs::directory_iterator eintraege(ordner, fehler);
  // A folder that does not exist or cannot be opened counts as having nothing to remove.
  if (fehler) return 0;
  // Opening reports through an error code, but advancing the iterator in the range-for can throw,
  // hence the try around the loop.
  try {
  const auto grenze = std::chrono::duration_cast<fs::file_time_type::duration>(std::chrono::duration<double>(max_alter_s));
  for (const fs::directory_entry& eintrag : eintraege) {
    std::error_code einzeln;
    if (!eintrag.is_regular_file(einzeln) || einzeln) continue;
    if (!passt(eintrag.path().filename().string())) continue;
    const fs::file_time_type geaendert = eintrag.last_write_time(einzeln);
    // A file exactly as old as the limit stays, and so does one dated in the future, whose age is
    // negative.
    if (einzeln || jetzt - geaendert <= grenze) continue;
    // remove gives false for a file that has vanished meanwhile, so only files deleted here are
    // counted.
    if (fs::remove(eintrag.path(), einzeln) && !einzeln) ++entfernt;
  }
  } catch (const fs::filesystem_error&) {
    // The listing broke off; what was removed so far stays counted.
  }
  return entfernt;
}

}  // namespace

std::size_t raeume_rendering_reste(const fs::path& ordner, double max_alter_s, double export_max_alter_s,
                                   fs::file_time_type jetzt) {
  const std::string lizenz_teil = std::string(LIZENZ_BEGLEIT_ENDUNG) + std::string(TEIL_ENDUNG);
  std::size_t entfernt = alte_dateien_entfernen(ordner, max_alter_s, jetzt, [&](const std::string& name) {
    return name.starts_with(RENDER_ARBEITS_PRAEFIX) || endet_mit(name, lizenz_teil);
  });
  // No name test here: each regular file in this folder goes by age alone.
  entfernt += alte_dateien_entfernen(ordner / EXPORT_ORDNER, export_max_alter_s, jetzt,
                                     [](const std::string&) { return true; });
  return entfernt;
}

}  // namespace fieldreel::render
