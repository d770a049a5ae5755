#pragma once
// The quick test whether an MP4 carries the music marker of the final mix,
// without starting ffmpeg: the file's top-level boxes are walked by their
// headers (seeking over the media data, never reading the whole recording) and
// only the "moov" box is read.
//
// Box sizes are not trusted: a size of 1 (64-bit size follows), 0 (to the end of
// the file), a size smaller than its header, or a box that reaches past the end
// of the file end the walk without looping. Never throws; any read error gives
// false. Thread-safe (no shared state).

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

namespace fieldreel::render {

// The byte string that precedes the track id in the video's metadata.
inline constexpr std::string_view MUSIK_KENNUNG = "fieldreel-musik:";
// The largest "moov" box the quick test reads (64 MiB).
inline constexpr std::uint64_t MOOV_MAX_BYTES = 67108864;
// The walk gives up after this many top-level boxes (real files have a handful).
inline constexpr std::size_t OBERSTE_BOXEN_MAX = 100000;

// Where a top-level box lies in its file.
struct BoxLage {
  std::uint64_t anfang = 0;        // offset of the box header
  std::uint64_t kopf_bytes = 0;    // 8, or 16 with a 64-bit size
  std::uint64_t groesse = 0;       // whole box, header included
};

// The first top-level box of this four-letter type, or nullopt when there is
// none, the structure ends early or the file cannot be read. A box that reaches
// past the end of the file is never returned.
std::optional<BoxLage> finde_oberste_box(const std::filesystem::path& pfad, std::string_view typ);

// Whether the "moov" box (at most MOOV_MAX_BYTES) contains MUSIK_KENNUNG.
bool musik_kennung_schnell(const std::filesystem::path& pfad);

}  // namespace fieldreel::render
