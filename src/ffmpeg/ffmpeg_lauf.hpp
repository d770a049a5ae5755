#pragma once
// Finding and running the ffmpeg program: short calls with a time limit, and
// long runs with progress from "-progress pipe:1", input bytes and cancellation.
//
// Every call here goes through platform/prozess.hpp, so each ffmpeg child has
// its own process group, inherits no descriptor of the program and dies with it.
// All functions may be called from any number of threads at once; none holds a
// lock while ffmpeg runs. Building a command is the caller's business: these
// functions take the argument list as it is, argument 0 being the ffmpeg path.
// Paths handed to ffmpeg should be absolute (`ffmpeg_pfad`), so that a file name
// beginning with "-" or a protocol word is never read as an option or protocol.

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ffmpeg/render_fehler.hpp"
#include "platform/prozess.hpp"

namespace fieldreel::ffmpeg {

// Receives progress as a fraction from 0 to 1.
using FortschrittsMeldung = std::function<void(double anteil)>;

// The file ffmpeg/ffmpeg in the program folder `base_path` when it exists, else
// the first ffmpeg on PATH. Throws std::runtime_error when there is neither.
// Callers look it up once per job.
std::filesystem::path find_ffmpeg(const std::filesystem::path& base_path);

// The absolute, lexically normal form of a path as handed to ffmpeg.
std::string ffmpeg_pfad(const std::filesystem::path& pfad);

// The outcome of a short call.
struct FfmpegAusgabe {
  int code = -1;          // exit code
  std::string ausgabe;    // standard output bytes
  std::string fehler;     // error output, undecodable UTF-8 replaced by U+FFFD
};

// A short call (probes, frame checksums, loudness, reading sound): empty input,
// output and error output captured whole and drained at once. Throws RenderFehler
// render_fehler "ffmpeg antwortet nicht" when the limit passes first (the child
// is killed), and "ffmpeg konnte nicht gestartet werden: {grund}" when it cannot start.
FfmpegAusgabe ffmpeg_ausgabe(const std::vector<std::string>& cmd, std::chrono::milliseconds timeout,
                             const std::filesystem::path& cwd = {});

// A short call whose standard output is too long to keep whole (raw sound
// samples): the output goes block by block to `bei_block` on the calling
// thread, in order and without gaps, a block ending anywhere; FfmpegAusgabe::ausgabe
// stays empty. Fails as ffmpeg_ausgabe; an exception of `bei_block` kills
// ffmpeg and is passed on.
FfmpegAusgabe ffmpeg_bloecke(const std::vector<std::string>& cmd, std::chrono::milliseconds timeout,
                             const std::function<void(std::string_view block)>& bei_block);

// The result of a long run.
struct LaufErgebnis {
  int code = -1;                 // exit code; -1 when killed or not started
  std::string stderr_text;       // the whole error output
  bool abgebrochen = false;      // the run was cancelled
  bool stdin_vorzeitig = false;  // ffmpeg stopped reading its input early (normal)
  std::optional<std::string> schreibfehler;  // any other failure while feeding input
};

// The value of one "out_time_us=" progress line as a fraction of `dauer_s`,
// clamped to 0..1; nullopt for any other line or a value that is not an integer.
std::optional<double> fortschritt_aus_zeile(std::string_view zeile, double dauer_s);

// Everything one long run needs besides the ffmpeg program itself.
struct FfmpegAuftrag {
  std::vector<std::string> befehl;  // the argument list, argument 0 being the ffmpeg path
  // The length of the output; progress is reported only when it is known and above 0.
  std::optional<double> dauer_s;
  FortschrittsMeldung bei_fortschritt;  // called on the calling thread; empty: no progress
  std::filesystem::path arbeitsordner;  // empty: the program's own working folder
  platform::Abbruch abbruch;                      // empty: the run cannot be cancelled
  platform::Prioritaet prioritaet = platform::Prioritaet::normal;
  // Fed to ffmpeg's standard input; must stay valid for the call. Absent: an empty input.
  std::optional<std::string_view> eingabe_bytes;
};

// A long run (algorithm of the render paths): standard output carries the
// "-progress pipe:1" lines, error output goes to an anonymous temporary file,
// input bytes (if any) are fed from a side thread, a cancel request is polled
// every 0.2 s. A failed or cancelled run is not an error here; the caller
// judges the result. Throws only what bei_fortschritt throws (after the child
// was killed) and RenderFehler render_fehler when ffmpeg cannot start at all.
LaufErgebnis ffmpeg_mit_fortschritt(const FfmpegAuftrag& auftrag);

// The usual wrapper around the long run. A cancelled run throws RenderFehler
// abgebrochen "Abgebrochen." (before looking at the exit code); a non-zero exit
// throws render_fehler "ffmpeg-Fehler (Code {code}): {fehler_ende of the error
// output}". Success gives the error output text.
std::string run_ffmpeg(const FfmpegAuftrag& auftrag);

// The text of a failed run: "ffmpeg-Fehler (Code {code}): {fehler_ende}".
std::string exit_fehler_text(int code, std::string_view fehlerausgabe);

// The last `zeichen` characters of a text (whole UTF-8 characters).
std::string text_ende(std::string_view text, std::size_t zeichen = 2000);

// The tail of ffmpeg's error output quoted in messages: the output without
// ffmpeg's version header lines (wherever they stand), its last `zeichen`
// characters, and when that cut a line, from the next whole line on (unless
// the tail is one line). Line ends are kept as they were.
std::string fehler_ende(std::string_view fehlerausgabe, std::size_t zeichen = 2000);

}  // namespace fieldreel::ffmpeg
