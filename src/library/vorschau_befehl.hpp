#pragma once
// Building the ffmpeg command that takes one preview frame of a recording, and
// choosing the moment of that frame. Pure functions; thread-safe.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace fieldreel::library {

// Width of a preview image in pixels; the height follows in proportion, even.
inline constexpr int VORSCHAU_BREITE = 360;
// Width of the small pictures along the timeline.
inline constexpr int LEISTENBILD_BREITE = 160;
// ffmpeg's JPEG quality scale (2 best … 31 worst).
inline constexpr int VORSCHAU_JPEG_QUALITAET = 5;
// Moment of the first attempt when the duration is unknown, the latest first
// moment, and the moment of the second attempt.
inline constexpr double VORSCHAU_OHNE_DAUER_S = 30.0;
inline constexpr double VORSCHAU_SPAETESTENS_S = 600.0;
inline constexpr double VORSCHAU_ZWEITER_VERSUCH_S = 0.0;

// min(dauer × 0.1, 600 s) for a known, non-zero duration, else 30 s.
double vorschau_zeitpunkt_s(std::optional<double> dauer_s);

// ffmpeg -hide_banner -nostdin -y -loglevel error [-ss <zeit, two decimals>]
// -i file:<aufnahme> -map 0:V:0 -frames:v 1 -vf scale=<breite_px>:-2 -q:v 5
// -f image2 -update 1 file:<ziel>
//
// The seek stands before the input, so ffmpeg jumps there through the index and
// decodes a single frame: the cost does not grow with the recording's length.
// The moment 0 s leaves the seek out and takes the first frame: a seek to 0 on
// a stream without time stamps (raw H.264) would drop every frame.
// "0:V:0" is the first video stream that is not a cover picture. "-update 1"
// makes the image muxer write exactly the given name: without it a "%" in a
// file name ("Spiel 5%d") is read as a frame-number pattern. Both paths are
// absolute "file:" addresses, so names beginning with "-" stay names.
std::vector<std::string> vorschau_befehl(const std::filesystem::path& ffmpeg, const std::filesystem::path& aufnahme,
                                         const std::filesystem::path& ziel, double zeit_s,
                                         int breite_px = VORSCHAU_BREITE);

}  // namespace fieldreel::library
