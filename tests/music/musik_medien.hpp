#pragma once
// Media of the music tests, made by the tests with ffmpeg: a track on a known
// beat grid with its analysis object, joined sections as the renderer lists
// them, and measurements of the decoded sound of a result.

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace fieldreel::musik::test {

// The track's grid: a beat every 0.5 s from 0, a downbeat every 2 s, the
// musical highlight (a burst) at 20.0 s.
inline constexpr double RASTER_BEAT_S = 0.5;
inline constexpr double RASTER_HOEHEPUNKT_S = 20.0;
inline constexpr double RASTER_TON_HZ = 660.0;  // the tone under the clicks

struct RasterMusik {
  std::filesystem::path datei;   // faststart AAC M4A, 22.05 kHz mono
  std::string bytes;             // its content
  nlohmann::json analyse;        // its analysis object
};

// Clicks on every beat over a steady tone, louder clicks on the downbeats, a
// burst at the highlight; `dauer_s` long, made once per length and process.
const RasterMusik& raster_musik(double dauer_s);

// The whole content of a file.
std::string datei_inhalt(const std::filesystem::path& pfad);

// The first audio stream of a file decoded to mono 48 kHz.
std::vector<float> ton(const std::filesystem::path& video);

// The level of one frequency in blocks of `block_s` (Goertzel), dB.
std::vector<double> band_pegel(const std::vector<float>& x, double hz, double block_s = 0.05);

// The block of `pegel` (blocks of `block_s`) at t_s.
double block_bei(const std::vector<double>& pegel, double t_s, double block_s = 0.05);

}  // namespace fieldreel::musik::test
