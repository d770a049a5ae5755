#pragma once
// The metadata of a recording as the recording list shows it: duration, frame
// width and height, read from ffmpeg's stream report ("ffmpeg -i" without an
// output; the command is ffmpeg's bericht_befehl with the "file:" address).
// Pure functions of text; thread-safe; nothing here runs ffmpeg.

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace fieldreel::library {

// The report without the lines of attached cover pictures ("attached pic"), so
// that the first "Video:" line is the recording's own picture.
std::string bericht_ohne_titelbilder(std::string_view bericht);

// {dauer, breite, hoehe} from a report, each key only when found:
// `dauer` from the input's "Duration: H:M:S(.f)" line (dauer_aus_bericht) in
// seconds, rounded to one decimal (ties to even); `breite`, `hoehe` from the first video line that is
// not a cover picture (its first pair of 2-to-5-digit numbers joined by "x",
// turned upright for a ±90° rotation, as ffmpeg decodes it). "Duration: N/A"
// and a report without a video line give the keys that remain.
nlohmann::json video_meta_aus_bericht(std::string_view bericht);

}  // namespace fieldreel::library
