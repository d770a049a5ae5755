/*
 * Walks the video folder and deletes old working files, recognised by name, type and age. If the
 * folder cannot be had, nothing is deleted and the result is 0.
 */
#include "library/arbeitsdateien.hpp"

#include <system_error>

#include "library/namen.hpp"
#include "platform/datei.hpp"

namespace fieldreel::library {

std::size_t raeume_alte_arbeitsdateien(const Orte& orte, std::chrono::system_clock::time_point jetzt) {
  fs::path ordner;
  try {
    ordner = orte.get_videos_dir();
  } catch (const fs::filesystem_error&) {
    return 0;
  }
  const auto grenze = jetzt - std::chrono::seconds(ARBEITSDATEI_MAX_ALTER_SEKUNDEN);
  std::size_t geloescht = 0;
  std::error_code fehler;
  // An error while walking ends the loop, and the files deleted so far still count.
  for (fs::directory_iterator it(ordner, fehler), ende; !fehler && it != ende; it.increment(fehler)) {
    const fs::directory_entry& eintrag = *it;
    if (!ist_arbeitsdatei(eintrag.path().filename().string())) continue;
    std::error_code einzel;
    if (!eintrag.is_regular_file(einzel)) continue;
    platform::Dateizeiten zeiten;
    // A file exactly 43200 seconds (12 hours) old stays, as does one whose times cannot be read.
    if (platform::lies_dateizeiten(eintrag.path(), zeiten) || zeiten.aenderung >= grenze) continue;
    if (fs::remove(eintrag.path(), einzel)) ++geloescht;
  }
  return geloescht;
}

}  // namespace fieldreel::library
