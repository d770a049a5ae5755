#include "render/naht_pruefung.hpp"

#include <algorithm>
#include <exception>

#include "ffmpeg/ffmpeg_lauf.hpp"

namespace fieldreel::render {

namespace fs = std::filesystem;

nlohmann::json NahtBefund::als_json() const {
  return {{"ok", ok},
          {"bilder", bilder},
          {"erwartet", erwartet},
          {"abweichungen", abweichungen ? nlohmann::json(*abweichungen) : nlohmann::json(nullptr)}};
}

std::vector<std::string> naht_befehl(const fs::path& ffmpeg, const fs::path& pfad) {
  return {ffmpeg.string(), "-hide_banner", "-v", "error", "-nostdin", "-i", ffmpeg_pfad(pfad),
          "-map", "0:v:0", "-c", "copy", "-f", "framemd5", "-"};
}

NahtBefund naht_auswerten(const Framemd5& listing, std::int64_t erwartet) {
  std::vector<std::int64_t> zeiten;
  for (const Paket& paket : listing.pakete) {
    if (paket.strom == 0) zeiten.push_back(paket.pts);
  }
  std::sort(zeiten.begin(), zeiten.end());
  std::vector<std::int64_t> abstaende;
  for (std::size_t i = 1; i < zeiten.size(); ++i) abstaende.push_back(zeiten[i] - zeiten[i - 1]);
  std::int64_t abweichungen = 0;
  if (!abstaende.empty()) {
    std::vector<std::int64_t> sortiert = abstaende;
    std::sort(sortiert.begin(), sortiert.end());
    const std::int64_t median = sortiert[sortiert.size() / 2];
    for (const std::int64_t abstand : abstaende) {
      if (abstand - median > 1 || median - abstand > 1) ++abweichungen;
    }
  }
  NahtBefund befund;
  befund.bilder = static_cast<std::int64_t>(zeiten.size());
  befund.erwartet = erwartet;
  befund.abweichungen = abweichungen;
  befund.ok = befund.bilder == erwartet && abweichungen == 0;
  return befund;
}

NahtBefund naht_befund(const fs::path& ffmpeg, const fs::path& pfad, std::int64_t erwartet) {
  NahtBefund gescheitert;
  gescheitert.erwartet = erwartet;
  try {
    const FfmpegAusgabe lauf = ffmpeg_ausgabe(naht_befehl(ffmpeg, pfad), NAHT_ZEITLIMIT);
    if (lauf.code != 0) return gescheitert;
    return naht_auswerten(framemd5_pakete(lauf.ausgabe), erwartet);
  } catch (const std::exception&) {
    return gescheitert;
  }
}

}  // namespace fieldreel::render
