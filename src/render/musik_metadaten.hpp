#pragma once
// Reading the music marker and the credit from a video's own MP4 metadata, for
// videos whose music companion file is missing. ffmpeg prints the metadata in
// its ffmetadata form; the pure parsers below read that text.
//
// Readers never fail: a start failure, a time-out or a non-zero exit of ffmpeg
// gives nothing. Thread-safe (no shared state); each call runs one short ffmpeg.

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fieldreel::render {

inline constexpr std::chrono::seconds METADATEN_TIMEOUT{60};
inline constexpr std::size_t NENNUNG_ZEILEN_MAX = 3;
inline constexpr std::size_t NENNUNG_ZEILE_ZEICHEN = 200;
inline constexpr std::size_t NENNUNG_TEIL_ZEICHEN = 10000;

// The track id and the credit lines read from the metadata.
struct MusikNennung {
  std::optional<std::string> track_id;   // lower case; "eigen" for own music
  std::vector<std::string> zeilen;       // at most three non-empty single-line texts
};

// Whether a code point may not stand in a single-line text: U+0000..U+001F,
// U+007F..U+009F, U+2028 and U+2029.
bool ist_steuerzeichen(char32_t zeichen);

// The text made single-line: control characters (U+0000..U+001F, U+007F..U+009F)
// and U+2028/U+2029 become blanks, runs of white space one blank, trimmed, then
// cut to max_zeichen characters (code points).
std::string einzeilig(std::string_view text, std::size_t max_zeichen);

// From ffmetadata text: the id of the first line "description=fieldreel-musik:"
// + UUID or "eigen" (trailing blanks allowed), in lower case.
std::optional<std::string> track_aus_ffmetadata(std::string_view text);

// From ffmetadata text: the track id (36 hex digits and hyphens, or "eigen") and
// the lines of the `comment` value (escapes and continuation lines undone; at
// most three lines, middle ones joined; own music keeps only the first line).
// Without track id or comment: no id and no lines.
MusikNennung nennung_aus_ffmetadata(std::string_view text);

// The ffmetadata text of the file, or nullopt (ffmpeg with -f ffmetadata pipe:1, 60 s limit).
std::optional<std::string> ffmetadata_lesen(const std::filesystem::path& ffmpeg, const std::filesystem::path& pfad);

std::optional<std::string> musik_track_aus_datei(const std::filesystem::path& ffmpeg,
                                                 const std::filesystem::path& pfad);
MusikNennung musik_nennung_aus_datei(const std::filesystem::path& ffmpeg, const std::filesystem::path& pfad);

}  // namespace fieldreel::render
