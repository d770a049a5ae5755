/*
 * Measures a file's true peak by running ffmpeg's loudness filter and reading the value from the
 * text it prints. Failures end as an empty result, so callers must treat an unknown peak
 * separately from a low one.
 */
#include "music/true_peak.hpp"

#include <chrono>
#include <limits>
#include <regex>

#include "ffmpeg/ffmpeg_lauf.hpp"
#include "ffmpeg/render_fehler.hpp"

namespace fieldreel::musik {

namespace {

constexpr std::chrono::seconds MESSUNG_GRENZE{600};

}  // namespace

// The null output decodes the sound without writing a file, and -nostats keeps progress lines out
// of the text to be read.
std::vector<std::string> true_peak_befehl(const std::filesystem::path& ffmpeg, const std::filesystem::path& datei) {
  return {ffmpeg::ffmpeg_pfad(ffmpeg), "-hide_banner", "-nostdin", "-nostats", "-i", ffmpeg::ffmpeg_pfad(datei),
          "-map", "0:a:0", "-af", "ebur128=peak=true", "-f", "null", "-"};
}

std::optional<double> true_peak_lesen(std::string_view fehlerausgabe) {
  const std::size_t summary = fehlerausgabe.rfind("Summary:");
  if (summary == std::string_view::npos) return std::nullopt;
  // Skips lazily from the heading to the first peak value after it, so "Peak: -1.3 dBFS" yields
  // -1.3. Infinities are handled before std::stod.
  static const std::regex MUSTER(R"(True peak:[\s\S]*?Peak:\s*(-?inf|-?[0-9]+(?:\.[0-9]+)?)\s*dBFS)");
  const std::string block(fehlerausgabe.substr(summary));
  std::smatch treffer;
  if (!std::regex_search(block, treffer, MUSTER)) return std::nullopt;
  const std::string zahl = treffer[1].str();
  if (zahl == "-inf") return -std::numeric_limits<double>::infinity();
  if (zahl == "inf") return std::numeric_limits<double>::infinity();
  return std::stod(zahl);
}

std::optional<double> true_peak(const std::filesystem::path& ffmpeg, const std::filesystem::path& datei) {
  try {
    const ffmpeg::FfmpegAusgabe ausgabe = ffmpeg::ffmpeg_ausgabe(true_peak_befehl(ffmpeg, datei), MESSUNG_GRENZE);
    if (ausgabe.code != 0) return std::nullopt;
    return true_peak_lesen(ausgabe.fehler);
  } catch (const ffmpeg::RenderFehler&) {
    return std::nullopt;  // ffmpeg did not start or hung: the peak stays unknown
  }
}

}  // namespace fieldreel::musik
