#pragma once
// The cached reading of the companion files of finished highlight videos, for
// the job list that the interface polls often: music companion files and clip
// notes are parsed once per file stamp (modification time in nanoseconds and
// size in bytes), and the music-marker test of a video without companion file
// is done once per stamp of the video.
//
// Thread-safe: one lock guards both caches; files are read outside it (two
// threads may then read the same file once each, which is harmless). A file
// that cannot be examined is not cached. Each cache is emptied completely when
// it holds more than BEGLEIT_CACHE_MAX entries as a new one is added. Never
// throws for unreadable or damaged files: they read as null.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

namespace fieldreel::jobs {

inline constexpr std::size_t BEGLEIT_CACHE_MAX = 1000;

// Modification time and size of a file.
struct DateiStempel {
  std::int64_t mtime_ns = 0;
  std::uintmax_t groesse_bytes = 0;
  friend bool operator==(const DateiStempel&, const DateiStempel&) = default;
};

// The stamp of a regular file, or nullopt when it cannot be examined or is no regular file.
std::optional<DateiStempel> datei_stempel(const std::filesystem::path& pfad);

// Caches of the companion files of highlight videos. Start-up owns one (the job
// queue holds it); no singleton.
class BegleitCache {
 public:
  // The parsed music companion file of the video, or null (none, or not valid).
  nlohmann::json sidecar_lesen(const std::filesystem::path& video);
  // The parsed clip note of the video, or null.
  nlohmann::json lizenz_lesen(const std::filesystem::path& video);
  // True when the music companion file exists but does not read as valid.
  bool sidecar_kaputt(const std::filesystem::path& video);
  // Whether a video's music credit is missing: false with a valid companion
  // file; true when the companion file exists but is damaged; otherwise whether
  // the video's metadata carries the music marker (quick box scan, no ffmpeg;
  // false when the video cannot be examined).
  bool musik_nennung_fehlt(const std::filesystem::path& video);

  // How many files were actually read (companion files parsed, videos scanned).
  std::size_t lesevorgaenge() const { return lesevorgaenge_.load(); }

 private:
  struct Eintrag {
    DateiStempel stempel;
    nlohmann::json wert;
  };
  struct Kennung {
    DateiStempel stempel;
    bool hat_kennung = false;
  };
  // Key: a marker word and the companion file's path.
  using Schluessel = std::pair<std::string, std::string>;

  template <typename Leser>
  nlohmann::json gecacht_lesen_(const std::string& art, const std::filesystem::path& datei, Leser&& lesen);

  std::mutex sidecar_lock_;  // guards sidecar_cache_ and kennung_cache_
  std::map<Schluessel, Eintrag> sidecar_cache_;
  std::map<std::string, Kennung> kennung_cache_;
  std::atomic<std::size_t> lesevorgaenge_{0};
};

}  // namespace fieldreel::jobs
