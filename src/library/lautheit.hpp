#pragma once
// The loudness strip of a recording: the level of its first sound stream, one
// value per second, for the timeline. Building the ffmpeg command and turning
// its raw samples into levels are pure and kept apart from running ffmpeg
// (VorschauCache::erzeuge_lautheit). Thread-safe (no shared state).

#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace fieldreel::library {

// ffmpeg mixes the sound down to one channel at this rate, the rate cameras
// record at: their sound is only mixed down, never resampled (resampling
// costs a quarter of the decoding even with the shortest filter), and the
// 96000 bytes per second cost little to read beside the decoding.
inline constexpr int LAUTHEIT_ABTASTRATE_HZ = 48000;
// Length of the window of one level value.
inline constexpr int LAUTHEIT_SCHRITT_S = 1;
// The level of silence (and of anything quieter), in dB below full scale.
inline constexpr double LAUTHEIT_BODEN_DB = -70.0;

// ffmpeg -hide_banner -nostdin -loglevel error -vn -sn -dn -i file:<aufnahme>
// -map 0:a:0? -ac 1 -ar 48000 -flush_packets 0 -f s16le pipe:1
//
// "-vn" before the input keeps ffmpeg from even reading the picture streams'
// decoders; "-map 0:a:0?" takes the first sound stream and nothing when there
// is none (ffmpeg then ends with an error and no samples). "-flush_packets 0"
// lets ffmpeg fill its 32 KiB output buffer before it writes: flushed after
// every sound frame, the pipe carries a few hundred bytes per write, and
// waking the reader for each costs more than the decoding.
std::vector<std::string> lautheit_befehl(const std::filesystem::path& ffmpeg, const std::filesystem::path& aufnahme);

// Turns raw signed 16-bit little-endian mono samples into one RMS level per
// window of LAUTHEIT_ABTASTRATE_HZ × LAUTHEIT_SCHRITT_S samples, in dB below
// full scale (a full-scale square wave is 0 dB, a full-scale sine −3 dB),
// rounded to one decimal and never below LAUTHEIT_BODEN_DB. The bytes may come
// in blocks split anywhere, also inside a sample. A last, shorter window counts
// when it holds at least a tenth of a window. Not thread-safe; one per run.
class PegelRechner {
 public:
  void hinzufuegen(std::string_view bytes);
  // The levels so far, the last shorter window included.
  std::vector<double> pegel_db() const;
  std::uint64_t proben() const { return proben_; }

 private:
  static double db_von(std::uint64_t quadratsumme, std::uint64_t anzahl);
  void probe_zaehlen(std::int32_t wert);
  void fenster_schliessen();

  std::vector<double> fertig_db_;
  std::uint64_t quadratsumme_ = 0;  // of the samples in the open window (exact: 2^30 × 48000 fits)
  std::uint64_t im_fenster_ = 0;   // samples in the open window
  std::uint64_t proben_ = 0;       // all samples
  bool hat_halbes_byte_ = false;   // a block ended inside a sample
  unsigned char halbes_byte_ = 0;  // its low byte
};

// The stored and answered form: {"schritt_s": 1, "pegel_db": [...], "tonspur": bool}.
nlohmann::json lautheit_json(const std::vector<double>& pegel_db, bool hat_tonspur);

}  // namespace fieldreel::library
