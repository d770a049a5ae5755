/*
 * Deletes files from the preview folder that belong to no present recording. raeume_vorschau first
 * gathers the keys of all listed recordings, built from name and size by vorschau_stamm, then
 * derives a key from each preview file's name and removes the file when the set lacks it. The set
 * must be complete before anything is deleted, so a listing error ends the run with 0.
 */
#include "library/vorschau_aufraeumen.hpp"

#include <set>
#include <system_error>

#include "library/meta_datei.hpp"
#include "library/video_dateien.hpp"

namespace fieldreel::library {

namespace {

bool nur_ziffern(std::string_view text) {
  if (text.empty()) return false;
  for (char zeichen : text)
    if (zeichen < '0' || zeichen > '9') return false;
  return true;
}

}  // namespace

std::optional<std::string> vorschau_schluessel_von(std::string_view dateiname) {
  if (dateiname.ends_with(".tmp")) dateiname.remove_suffix(4);
  std::string_view schluessel;
  if (dateiname.ends_with(".jpg")) {
    schluessel = dateiname.substr(0, dateiname.size() - 4);
    // A timeline picture: key + ".t" + whole seconds.
    const auto punkt = schluessel.rfind(".t");
    // "Spiel__1200.t45.jpg" is cut to "Spiel__1200". In "Spiel.t1__1200.jpg" the part after ".t"
    // is not all digits, so the name stays whole.
    if (punkt != std::string_view::npos && nur_ziffern(schluessel.substr(punkt + 2))) schluessel = schluessel.substr(0, punkt);
  } else if (dateiname.ends_with(".json")) {
    schluessel = dateiname.substr(0, dateiname.size() - 5);
    if (schluessel.ends_with(".lautheit")) schluessel.remove_suffix(9);
  } else {
    return std::nullopt;
  }
  // The last "__" counts, since a recording's name may contain one itself: "A__B__1200" has the
  // size 1200.
  const auto trenner = schluessel.rfind("__");
  if (trenner == std::string_view::npos || trenner == 0) return std::nullopt;
  if (!nur_ziffern(schluessel.substr(trenner + 2))) return std::nullopt;
  return std::string(schluessel);
}

std::size_t raeume_vorschau(const Orte& orte) {
  std::size_t geloescht = 0;
  try {
    std::set<std::string> gueltig;
    std::error_code fehler;
    for (const VideoDatei& video : video_dateien(orte.get_videos_dir(), fehler)) {
      gueltig.insert(vorschau_stamm(video.name, video.groesse_bytes));
    }
    // A video folder that cannot be listed would make every entry look orphaned.
    if (fehler) return 0;

    const fs::path vorschau = orte.get_vorschau_dir();
    for (fs::directory_iterator it(vorschau, fehler), ende; !fehler && it != ende; it.increment(fehler)) {
      const auto schluessel = vorschau_schluessel_von(it->path().filename().string());
      std::error_code einzeln;
      // Names without a key are left alone, so foreign files in the folder survive.
      if (!schluessel || gueltig.count(*schluessel) || !it->is_regular_file(einzeln)) continue;
      if (fs::remove(it->path(), einzeln)) ++geloescht;
    }
  } catch (const std::exception&) {
    // A folder that cannot be created or listed ends the clean-up.
  }
  return geloescht;
}

}  // namespace fieldreel::library
