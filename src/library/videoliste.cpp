/*
 * Builds the list of recordings from the videos folder, sorted by name, and wraps it into the
 * answer. Names are gathered first; then each file is asked for its size and times, and stored
 * metadata is added where there is some. Files that disappear in between are left out.
 */
#include "library/videoliste.hpp"

#include <algorithm>
#include <system_error>
#include <vector>

#include "common/dateinamen.hpp"
#include "common/protokoll.hpp"
#include "common/zeit.hpp"
#include "common/text.hpp"
#include "library/meta_datei.hpp"
#include "library/namen.hpp"
#include "platform/datei.hpp"

namespace fieldreel::library {

namespace {

constexpr const char* META_SCHLUESSEL[] = {"dauer", "breite", "hoehe"};

// Text, null and zero are all turned away, so the client gets a key only with a usable number.
bool ist_wert_ungleich_null(const nlohmann::json& wert) { return wert.is_number() && wert.get<double>() != 0.0; }

}  // namespace

nlohmann::json list_videos(const Orte& orte) {
  const fs::path ordner = orte.get_videos_dir();
  fs::path vorschau;
  try {
    vorschau = orte.get_vorschau_dir();
  } catch (const fs::filesystem_error&) {
    // Without a preview folder there is simply no stored metadata.
  }

  std::vector<std::string> namen;
  // This form of the iterator throws when the folder cannot be opened or read, so such a failure
  // reaches the caller and does not look like an empty list.
  for (const auto& eintrag : fs::directory_iterator(ordner)) {
    std::string name = eintrag.path().filename().string();
    if (!ist_aufnahme_name(name)) continue;
    std::error_code fehler;
    if (!eintrag.is_regular_file(fehler)) continue;
    // The JSON library throws by default when it writes out invalid UTF-8, so a single such name
    // would spoil the whole answer.
    if (!ist_gueltiges_utf8(name)) {
      protokoll("Videos: Dateiname ist kein gueltiges UTF-8, nicht aufgelistet: " + utf8_sicher(name));
      continue;
    }
    namen.push_back(std::move(name));
  }
  std::sort(namen.begin(), namen.end());

  nlohmann::json liste = nlohmann::json::array();
  for (const std::string& name : namen) {
    const fs::path pfad = ordner / name;
    std::error_code fehler;
    const std::uintmax_t groesse = fs::file_size(pfad, fehler);
    platform::Dateizeiten zeiten;
    if (fehler || platform::lies_dateizeiten(pfad, zeiten)) continue;  // vanished meanwhile
    nlohmann::json eintrag{{"file", std::string(VIDEOS_PRAEFIX) + name},
                           {"name", std::string(ohne_endung(name))},
                           {"mtime", iso_ortszeit(zeiten.aenderung)},
                           {"size", static_cast<std::uint64_t>(groesse)}};
    // An empty path means that the preview folder could not be had; the entry then goes out with
    // its four basic keys.
    if (!vorschau.empty()) {
      const nlohmann::json meta = lies_meta_datei(vorschau, name, groesse);
      for (const char* schluessel : META_SCHLUESSEL) {
        auto wert = meta.find(schluessel);
        if (wert != meta.end() && ist_wert_ungleich_null(*wert)) eintrag[schluessel] = *wert;
      }
    }
    liste.push_back(std::move(eintrag));
  }
  return liste;
}

HandlerAntwort videos_liste_antwort(const Orte& orte) {
  nlohmann::json videos = list_videos(orte);
  // The folder path may hold bytes that are not valid UTF-8 as well, so it is converted before it
  // enters the JSON.
  return HandlerAntwort{200,
                        {{"videos", std::move(videos)}, {"videosDir", utf8_sicher(orte.get_videos_dir().string())}}};
}

}  // namespace fieldreel::library
