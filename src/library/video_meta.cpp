#include "library/video_meta.hpp"

#include <cmath>
#include <regex>

#include "common/text.hpp"
#include "ffmpeg/ffmpeg_lauf.hpp"
#include "ffmpeg/probe_bericht.hpp"

namespace fieldreel {

std::string ffmpeg_datei_adresse(const std::filesystem::path& pfad) { return "file:" + ffmpeg_pfad(pfad); }

std::vector<std::string> meta_befehl(const std::filesystem::path& ffmpeg, const std::filesystem::path& aufnahme) {
  return {ffmpeg.string(), "-hide_banner", "-nostdin", "-i", ffmpeg_datei_adresse(aufnahme)};
}

std::string bericht_ohne_titelbilder(std::string_view bericht) {
  std::string ergebnis;
  ergebnis.reserve(bericht.size());
  while (!bericht.empty()) {
    const auto ende = bericht.find('\n');
    const std::string_view zeile = bericht.substr(0, ende == std::string_view::npos ? bericht.size() : ende + 1);
    if (zeile.find("attached pic") == std::string_view::npos) ergebnis.append(zeile);
    bericht.remove_prefix(zeile.size());
  }
  return ergebnis;
}

nlohmann::json video_meta_aus_bericht(std::string_view bericht) {
  nlohmann::json meta = nlohmann::json::object();
  static const std::regex dauer_muster(R"(Duration:\s*(\d+):(\d+):(\d+(?:\.\d+)?))");
  std::cmatch treffer;
  if (std::regex_search(bericht.data(), bericht.data() + bericht.size(), treffer, dauer_muster)) {
    const auto stunden = lies_double(treffer[1].str());
    const auto minuten = lies_double(treffer[2].str());
    const auto sekunden = lies_double(treffer[3].str());
    if (stunden && minuten && sekunden) {
      const double gesamt_s = *stunden * 3600.0 + *minuten * 60.0 + *sekunden;
      meta["dauer"] = std::nearbyint(gesamt_s * 10.0) / 10.0;
    }
  }
  if (auto groesse = video_groesse_aus_bericht(bericht_ohne_titelbilder(bericht))) {
    meta["breite"] = groesse->first;
    meta["hoehe"] = groesse->second;
  }
  return meta;
}

}  // namespace fieldreel
