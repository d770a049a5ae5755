#pragma once
// The variable-frame-rate test over a frame checksum listing, and the choice of
// a frame raster for a variable-rate source. Pure functions; thread-safe.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace fieldreel::ffmpeg {

inline constexpr double RASTER_MAX_FPS = 120.0;
// The usual frame rates a raster snaps to.
extern const std::vector<double> RASTER_RATEN;

// One packet line of a framemd5 listing.
struct Paket {
  int strom = 0;
  std::int64_t dts = 0, pts = 0, dauer = 0, groesse = 0;
};

// The framemd5 listing parsed: time bases per stream (numerator, denominator) and packets.
struct Framemd5 {
  std::map<int, std::pair<std::int64_t, std::int64_t>> zeitbasen;
  std::vector<Paket> pakete;
};

// Lines "#tb N: a/b" give time bases; other "#" lines and empty lines are
// skipped; a data line needs at least six comma-separated fields whose first
// five are integers, else it is skipped.
Framemd5 framemd5_pakete(std::string_view text);

// The rhythm of stream 0: its presentation times sorted, their neighbour
// differences, and how many of those deviate from their median by more than one
// tick (0 when there are none).
struct PtsTakt {
  std::vector<std::int64_t> zeiten;
  std::vector<std::int64_t> abstaende;
  std::size_t abweichend = 0;
};
PtsTakt pts_takt(const Framemd5& listing);

// The finding over the packets of stream 0.
struct VfrBefund {
  bool vfr = false;
  std::optional<double> median_fps;  // the median packet rate, when known
};

// Variable rate when more than 1 % of the neighbour differences of the sorted
// presentation times deviate from their median by more than one tick.
VfrBefund vfr_auswerten(const Framemd5& listing);

// The argument list of the test run: 10 s of the first video stream from the
// middle of the file copied into a framemd5 listing on standard output.
std::vector<std::string> vfr_befehl(const std::filesystem::path& ffmpeg, const std::filesystem::path& quelle,
                                    double dauer_s);

// The nearest usual rate when within 0.6 % of it, else the value rounded to
// three decimals and NTSC-normalised.
double raster_einrasten(double fps);

// The raster rate of a variable-rate source from its average rate, its tbr rate
// and its median packet rate (both optional).
double raster_waehlen(double fps_mittel, std::optional<double> tbr, std::optional<double> median_fps);

}  // namespace fieldreel::ffmpeg
