#pragma once
// Reading the facts of a source from ffmpeg's own stream report (the error
// output of "ffmpeg -i SOURCE" without an output), the command that prints it,
// and the frame-rate helpers that go with them. Pure functions of paths, text
// and numbers; thread-safe; nothing here runs ffmpeg.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace fieldreel::ffmpeg {

// The colour description of the first video stream; each member may be absent.
struct Farbe {
  std::optional<std::string> pix_fmt, range, space, primaries, trc;
};

// The facts of a source; every member may be absent.
struct ProbeErgebnis {
  std::optional<int> breite, hoehe;  // frame size as decoded, i.e. turned upright
  std::optional<double> fps;         // frame rate, NTSC rates exact
  std::optional<double> dauer;       // container duration in seconds
  bool hat_ton = false;
  std::optional<std::string> video_codec, ton_codec;  // lower case
  std::optional<std::int64_t> bitrate_kbps;
  std::optional<bool> vfr;          // set only by quelle_fuer_schnitt
  Farbe farbe;
  std::optional<std::string> sar;   // "1:1", only when both numbers are positive
  std::optional<double> tbr;        // NTSC-normalised
  std::optional<double> fps_mittel;  // set only by quelle_fuer_schnitt: the probed average rate
  std::optional<int> drehung_grad;  // rotation of the display matrix, when present
};

// The absolute path as "file:" address: ffmpeg then never reads a name that
// begins with "-" as an option, nor a name with ":" as another protocol.
std::string ffmpeg_datei_adresse(const std::filesystem::path& pfad);

// How a command names its input: the plain absolute path (ffmpeg_pfad) or the
// "file:" address (ffmpeg_datei_adresse).
enum class Eingabeform { pfad, datei_adresse };

// The command that prints a source's stream report: "-hide_banner -nostdin -i"
// and the input, no output. Such a run always ends with exit code 1 ("At least
// one output file must be specified"), so its code says nothing; the report on
// the error output is judged alone.
std::vector<std::string> bericht_befehl(const std::filesystem::path& ffmpeg, const std::filesystem::path& quelle,
                                        Eingabeform form);

// All readers here take only the report's own lines (bericht_aufbau.hpp): the
// input's "Duration:" line and its "Stream #" lines, never the file's tags.

// The container duration in seconds from the input's "Duration: H:M:S(.f)" line
// (hours × 3600 + minutes × 60 + seconds, not rounded); nullopt when there is
// none ("Duration: N/A").
std::optional<double> dauer_aus_bericht(std::string_view text);

// The report parsed; nullopt when it names no video stream (a cover picture,
// "attached pic", does not count). A ±90° display rotation swaps width and
// height (and the sample aspect ratio), because ffmpeg turns such frames upright
// when it decodes them.
std::optional<ProbeErgebnis> probe_auswerten(std::string_view text);

// The probe result as a JSON object with null for absent members.
nlohmann::json probe_json(const ProbeErgebnis& ergebnis);

// A rate within 0.0005 of 23.976, 23.98, 29.97, 59.94 or 119.88 as its exact
// NTSC value (24000/1001 …); any other rate unchanged.
double ntsc_normalisieren(double fps);

// A rate as a fraction.
struct Bruch {
  std::int64_t zaehler = 0;
  std::int64_t nenner = 1;
  double wert() const { return static_cast<double>(zaehler) / static_cast<double>(nenner); }
  bool operator==(const Bruch&) const = default;
};

// The closest fraction with a denominator of at most 1001 (30000/1001, 25/1).
Bruch fps_bruch(double fps);
// That fraction as "30000/1001", or "25" for a whole rate; for filters and arguments.
std::string fps_text(double fps);

// The light probes over the same report: the first video stream line, cover
// pictures included.
// Size: its first standalone pair of 2-to-5-digit numbers joined by "x" (turned
// by a ±90° rotation). Rate: the number before " fps", accepted from 1 to 480,
// else the next video line is tried.
std::optional<std::pair<int, int>> video_groesse_aus_bericht(std::string_view text);
std::optional<double> video_fps_aus_bericht(std::string_view text);

}  // namespace fieldreel::ffmpeg
