#pragma once
// The seam check of a finished video: the frame checksums of its first video
// stream are listed without decoding (packets copied into a framemd5 listing),
// the frames counted and the intervals between neighbouring presentation times
// compared with their median. A check never fails a job: a run that fails or
// times out gives a finding with `ok` false and no deviation count.
// Thread-safe (no shared state); runs one short ffmpeg call of at most 300 s.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "ffmpeg/bildrate.hpp"

namespace fieldreel::render {

inline constexpr std::chrono::seconds NAHT_ZEITLIMIT{300};

struct NahtBefund {
  bool ok = false;
  std::int64_t bilder = 0;                   // frames found
  std::int64_t erwartet = 0;                 // frames expected
  std::optional<std::int64_t> abweichungen;  // irregular intervals; absent when the check did not run
  // {ok, bilder, erwartet, abweichungen (null when absent)}.
  nlohmann::json als_json() const;
  friend bool operator==(const NahtBefund&, const NahtBefund&) = default;
};

// The argument list: -hide_banner -v error -nostdin -i FILE -map 0:v:0 -c copy -f framemd5 -.
std::vector<std::string> naht_befehl(const std::filesystem::path& ffmpeg, const std::filesystem::path& pfad);

// The finding over a listing of stream 0: intervals that deviate from the
// median interval (the element at count ÷ 2 of the sorted intervals) by more
// than one tick count as deviations; ok when the frame count is as expected and
// nothing deviates.
NahtBefund naht_auswerten(const ffmpeg::Framemd5& listing, std::int64_t erwartet);

// Runs the check on a file. Never throws.
NahtBefund naht_befund(const std::filesystem::path& ffmpeg, const std::filesystem::path& pfad,
                       std::int64_t erwartet);

}  // namespace fieldreel::render
