/*
 * Extracts duration and frame size from the text of an ffmpeg report, dropping cover picture lines
 * before the size is searched.
 */
#include "library/video_meta.hpp"

#include <cmath>

#include "ffmpeg/probe_bericht.hpp"

namespace fieldreel::library {

std::string bericht_ohne_titelbilder(std::string_view bericht) {
  std::string ergebnis;
  ergebnis.reserve(bericht.size());
  while (!bericht.empty()) {
    const auto ende = bericht.find('\n');
    // The line keeps its newline; a last line without one is taken whole, so the loop always ends.
    const std::string_view zeile = bericht.substr(0, ende == std::string_view::npos ? bericht.size() : ende + 1);
    if (zeile.find("attached pic") == std::string_view::npos) ergebnis.append(zeile);
    bericht.remove_prefix(zeile.size());
  }
  return ergebnis;
}

nlohmann::json video_meta_aus_bericht(std::string_view bericht) {
  nlohmann::json meta = nlohmann::json::object();
  // For example, 12.34 becomes 123.4, then 123, then 12.3.
  if (const auto dauer_s = ffmpeg::dauer_aus_bericht(bericht)) meta["dauer"] = std::nearbyint(*dauer_s * 10.0) / 10.0;
  if (auto groesse = ffmpeg::video_groesse_aus_bericht(bericht_ohne_titelbilder(bericht))) {
    meta["breite"] = groesse->first;
    meta["hoehe"] = groesse->second;
  }
  return meta;
}

}  // namespace fieldreel::library
