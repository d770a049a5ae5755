#pragma once
// Learning the facts of a source file from ffmpeg, with a cache per file version.
//
// ProbeCache is one per program: start-up builds it and passes it to every
// render path, the job queue and the music check. Thread-safe: the lock guards
// only the two caches and is never held while ffmpeg runs, so two threads may
// probe the same new file at once (both results are equal; the later store wins).
// A cache entry belongs to the file's absolute path, size and modification time
// in nanoseconds, so a changed, replaced or merely touched file is probed anew.

#include <atomic>
#include <chrono>
#include <compare>
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "ffmpeg/bildrate.hpp"
#include "ffmpeg/probe_bericht.hpp"

namespace fieldreel::ffmpeg {

// Caches probe results and variable-rate findings of source files.
class ProbeCache {
 public:
  // The probe result (a copy the caller may change). Throws RenderFehler
  // render_fehler "Quelle nicht lesbar ({kind})" when the file's status cannot be
  // read, "Quelle nicht lesbar (kein Videostrom)" without a video stream (not
  // cached), and "ffmpeg antwortet nicht" after 120 s.
  ProbeErgebnis probe_quelle(const std::filesystem::path& ffmpeg, const std::filesystem::path& quelle);

  // True when the source has a variable frame rate. A failing test run counts as
  // constant rate and is not cached.
  bool vfr_pruefen(const std::filesystem::path& ffmpeg, const std::filesystem::path& quelle,
                   std::optional<double> dauer_s);

  // The probe for frame-accurate cutting: fps_mittel = the probed rate, vfr set
  // when a rate is known, and for a variable-rate source fps replaced by the
  // chosen raster rate.
  ProbeErgebnis quelle_fuer_schnitt(const std::filesystem::path& ffmpeg, const std::filesystem::path& quelle);

  // How many ffmpeg runs the cache has started (probes and rate tests).
  std::size_t ffmpeg_laeufe() const { return laeufe_.load(); }

 private:
  struct Schluessel {
    std::string pfad;
    std::uintmax_t groesse_bytes = 0;
    std::int64_t mtime_ns = 0;
    auto operator<=>(const Schluessel&) const = default;
  };
  static Schluessel schluessel_fuer(const std::filesystem::path& quelle);
  VfrBefund vfr_befund(const std::filesystem::path& ffmpeg, const std::filesystem::path& quelle,
                       std::optional<double> dauer_s);

  std::mutex lock_;  // guards proben_ and vfr_befunde_
  std::map<Schluessel, ProbeErgebnis> proben_;
  std::map<Schluessel, VfrBefund> vfr_befunde_;
  std::atomic<std::size_t> laeufe_{0};
};

// Light probes for the window bridge and the probe route: the frame size and the
// frame rate from "ffmpeg -i" alone, without the cache; nullopt when ffmpeg
// cannot run, does not answer within 120 s (the size: within `zeitlimit`), or
// names no such value.
std::optional<std::pair<int, int>> probe_video_size(const std::filesystem::path& ffmpeg,
                                                    const std::filesystem::path& quelle,
                                                    std::chrono::milliseconds zeitlimit = std::chrono::seconds(120));
std::optional<double> probe_video_fps(const std::filesystem::path& ffmpeg, const std::filesystem::path& quelle);

}  // namespace fieldreel::ffmpeg
