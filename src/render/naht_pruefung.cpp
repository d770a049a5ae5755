/*
 * Counts the frames of a finished video and checks that they follow one another evenly.
 * naht_befund runs the command from naht_befehl and passes the parsed listing to naht_auswerten,
 * which needs no file and can be used alone.
 */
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
  return {ffmpeg.string(), "-hide_banner", "-v", "error", "-nostdin", "-i", ffmpeg::ffmpeg_pfad(pfad),
          "-map", "0:v:0", "-c", "copy", "-f", "framemd5", "-"};
}

NahtBefund naht_auswerten(const ffmpeg::Framemd5& listing, std::int64_t erwartet) {
  const ffmpeg::PtsTakt takt = pts_takt(listing);
  NahtBefund befund;
  befund.bilder = static_cast<std::int64_t>(takt.zeiten.size());
  befund.erwartet = erwartet;
  befund.abweichungen = static_cast<std::int64_t>(takt.abweichend);
  // Both conditions are needed: a lost frame at the very end leaves the intervals even and shows
  // only in the count.
  befund.ok = befund.bilder == erwartet && takt.abweichend == 0;
  return befund;
}

NahtBefund naht_befund(const fs::path& ffmpeg, const fs::path& pfad, std::int64_t erwartet) {
  // Prepared before the run so that each failure path returns the same finding: the expected count
  // is set, the deviations stay absent. A completed check sets them even when there are 0.
  NahtBefund gescheitert;
  gescheitert.erwartet = erwartet;
  try {
    const ffmpeg::FfmpegAusgabe lauf = ffmpeg::ffmpeg_ausgabe(naht_befehl(ffmpeg, pfad), NAHT_ZEITLIMIT);
    if (lauf.code != 0) return gescheitert;
    return naht_auswerten(ffmpeg::framemd5_pakete(lauf.ausgabe), erwartet);
  } catch (const std::exception&) {
    return gescheitert;
  }
}

}  // namespace fieldreel::render
