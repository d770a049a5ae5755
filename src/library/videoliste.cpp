#include "library/videoliste.hpp"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <system_error>
#include <vector>

#include "common/dateinamen.hpp"
#include "common/protokoll.hpp"
#include "common/text.hpp"
#include "library/meta_datei.hpp"
#include "library/namen.hpp"
#include "platform/datei.hpp"

namespace fieldreel {

namespace {

constexpr const char* META_SCHLUESSEL[] = {"dauer", "breite", "hoehe"};

bool ist_wert_ungleich_null(const nlohmann::json& wert) { return wert.is_number() && wert.get<double>() != 0.0; }

}  // namespace

std::string iso_lokalzeit(std::chrono::system_clock::time_point zeitpunkt) {
  using namespace std::chrono;
  const auto mikro = round<microseconds>(zeitpunkt.time_since_epoch()).count();
  long long sekunden = mikro / 1'000'000;
  long long rest = mikro % 1'000'000;
  if (rest < 0) {
    rest += 1'000'000;
    sekunden -= 1;
  }
  const std::time_t zeit = static_cast<std::time_t>(sekunden);
  std::tm teile{};
  localtime_r(&zeit, &teile);
  char puffer[40];
  int laenge = std::snprintf(puffer, sizeof puffer, "%04d-%02d-%02dT%02d:%02d:%02d", teile.tm_year + 1900,
                             teile.tm_mon + 1, teile.tm_mday, teile.tm_hour, teile.tm_min, teile.tm_sec);
  std::string text(puffer, static_cast<std::size_t>(laenge));
  if (rest != 0) {
    laenge = std::snprintf(puffer, sizeof puffer, ".%06lld", rest);
    text.append(puffer, static_cast<std::size_t>(laenge));
  }
  return text;
}

nlohmann::json list_videos(const Orte& orte) {
  const fs::path ordner = orte.get_videos_dir();
  fs::path vorschau;
  try {
    vorschau = orte.get_vorschau_dir();
  } catch (const fs::filesystem_error&) {
    // Without a preview folder there is simply no stored metadata.
  }

  std::vector<std::string> namen;
  for (const auto& eintrag : fs::directory_iterator(ordner)) {
    std::string name = eintrag.path().filename().string();
    if (!ist_aufnahme_name(name)) continue;
    std::error_code fehler;
    if (!eintrag.is_regular_file(fehler)) continue;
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
    Dateizeiten zeiten;
    if (fehler || lies_dateizeiten(pfad, zeiten)) continue;  // vanished meanwhile
    nlohmann::json eintrag{{"file", std::string(VIDEOS_PRAEFIX) + name},
                           {"name", std::string(ohne_endung(name))},
                           {"mtime", iso_lokalzeit(zeiten.aenderung)},
                           {"size", static_cast<std::uint64_t>(groesse)}};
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
  return HandlerAntwort{200,
                        {{"videos", std::move(videos)}, {"videosDir", utf8_sicher(orte.get_videos_dir().string())}}};
}

}  // namespace fieldreel
