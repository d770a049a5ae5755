/*
 * Makes the click track on a known beat grid with ffmpeg and measures the sound of finished
 * videos. The track is kept together with an analysis built from the same constants, so what a
 * test gives the planner matches what is heard. To measure, ton decodes a file to 48-kHz samples,
 * band_pegel turns them into one level per block and block_bei picks the block at a time; both
 * need the same block_s.
 */
#include "musik_medien.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <fstream>
#include <map>
#include <numbers>

#include "../ffmpeg/clips.hpp"
#include "ffmpeg/ffmpeg_lauf.hpp"
#include "plan_hilfe.hpp"

namespace fieldreel::musik::test {

namespace fs = std::filesystem;

const RasterMusik& raster_musik(double dauer_s) {
  // References into a std::map stay valid when further lengths are added, so callers may keep the
  // result.
  static std::map<double, RasterMusik> gemacht;
  auto [stelle, neu] = gemacht.try_emplace(dauer_s);
  RasterMusik& musik = stelle->second;
  if (!neu) return musik;
  // A click is a 2-kHz ping decaying within a few milliseconds of its beat.
  const std::string ausdruck =
      "0.12*sin(2*PI*660*t)"
      "+0.3*(1+lt(mod(t,2),0.05))*exp(-300*mod(t,0.5))*sin(2*PI*2000*t)"
      "+0.3*between(t,20,20.25)*sin(2*PI*1200*t)";
  musik.datei = testclips::ordner() / ("raster_" + std::to_string(static_cast<int>(dauer_s * 1000)) + ".m4a");
  testclips::erzeugen({"-f", "lavfi", "-i",
                       "aevalsrc='" + ausdruck + "':s=22050:d=" + std::to_string(dauer_s), "-c:a", "aac", "-b:a",
                       "96k", "-movflags", "+faststart", musik.datei.string()});
  musik.bytes = datei_inhalt(musik.datei);
  musik.analyse = analyse({.dauer_s = dauer_s, .beat_abstand_s = RASTER_BEAT_S, .beats_je_takt = 4});
  // Only tracks longer than 20 s contain the burst: one of 30 s lists it, one of 8 s does not.
  if (RASTER_HOEHEPUNKT_S < dauer_s) {
    musik.analyse["hoehepunkte"] = nlohmann::json::array({{{"t", RASTER_HOEHEPUNKT_S}, {"staerke", 1.0}}});
  }
  return musik;
}

std::string datei_inhalt(const fs::path& pfad) {
  std::ifstream datei(pfad, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(datei)), {});
}

std::vector<float> ton(const fs::path& video) {
  const auto aus = ffmpeg::ffmpeg_ausgabe({testclips::ffmpeg().string(), "-v", "error", "-i", video.string(), "-ac",
                                           "1", "-ar", "48000", "-f", "f32le", "pipe:1"},
                                          std::chrono::seconds(60));
  std::vector<float> x(aus.ausgabe.size() / 4);
  std::memcpy(x.data(), aus.ausgabe.data(), x.size() * 4);
  return x;
}

std::vector<double> band_pegel(const std::vector<float>& x, double hz, double block_s) {
  const auto block = static_cast<std::size_t>(std::lround(block_s * 48000.0));
  std::vector<double> pegel;
  const double w = 2 * std::numbers::pi * hz / 48000.0;
  for (std::size_t a = 0; a + block <= x.size(); a += block) {
    // Correlating with cosine and sine makes the result independent of phase. A sine of amplitude
    // 0.12 at 660 Hz, 33 whole periods in 0.05 s, gives 0.06² or about -24.4 dB; silence ends at
    // -200 dB.
    double re = 0, im = 0;
    for (std::size_t i = 0; i < block; ++i) {
      re += x[a + i] * std::cos(w * static_cast<double>(i));
      im += x[a + i] * std::sin(w * static_cast<double>(i));
    }
    pegel.push_back(10 * std::log10((re * re + im * im) / (static_cast<double>(block) * static_cast<double>(block)) + 1e-20));
  }
  return pegel;
}

double block_bei(const std::vector<double>& pegel, double t_s, double block_s) {
  // Rounds down: 0.12 s lies in block 2. A time past the end throws.
  return pegel.at(static_cast<std::size_t>(t_s / block_s));
}

}  // namespace fieldreel::musik::test
