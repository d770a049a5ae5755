#pragma once
// The attempts of the final pass of a render with music: the command as built,
// then with `-aac_tns 0`, then with `-aac_coder fast`, while the result's true
// peak stays above TP_GRENZE_DBTP. Each attempt after the first writes its own
// working name, so a retry that fails or crashes never destroys the last good
// result: that one is published, and the retry's failure only logged.
//
// Blocking; runs ffmpeg from the calling thread with the music bytes on
// standard input (the runner's feeder thread writes them). Holds no lock.

#include <array>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ffmpeg/ffmpeg_lauf.hpp"
#include "platform/prozess.hpp"

namespace fieldreel::musik {

// The extra encoder options of the second and the third attempt.
inline constexpr std::array<std::array<std::string_view, 2>, 2> AAC_WIEDERHOLUNG{{{"-aac_tns", "0"},
                                                                                   {"-aac_coder", "fast"}}};

// The command with the extra options placed directly after the value that
// follows "-b:a", or, without "-b:a", just before the last argument.
std::vector<std::string> mit_zusatz(std::vector<std::string> befehl, std::span<const std::string_view> zusatz);

// The working name of attempt `nummer` (counted from 1) for the working-name
// target: attempt 1 writes the target itself, attempt n > 1 the name
// RENDER_ARBEITS_PRAEFIX + "versuch<n>_" + the target's name without that
// prefix, in the same folder (so start-up removes a leftover of a crash).
std::filesystem::path versuch_ziel(const std::filesystem::path& ziel, int nummer);

// Measures a file's true peak in dBTP; none when it cannot be measured.
using SpitzenMessung = std::function<std::optional<double>(const std::filesystem::path& datei)>;
// Takes one log line.
using Protokollierer = std::function<void(std::string_view zeile)>;

struct Versuchsauftrag {
  std::vector<std::string> befehl;     // the final command as built; its last argument is `ziel`
  std::filesystem::path ziel;          // the working-name video every attempt stands for
  std::string_view musik;              // fed to standard input; must stay valid for the call
  double dauer_s = 0;                  // the video's length, for progress
  ffmpeg::FortschrittsMeldung bei_fortschritt;  // reported by the first attempt only
  std::filesystem::path arbeitsordner;
  platform::Abbruch abbruch;
  SpitzenMessung messen;               // the true peak reading
  Protokollierer protokollieren;       // where the retry lines go
};

// Runs the attempts and leaves the accepted result at `ziel`. An attempt fails
// on a cancel (abgebrochen), on a non-zero exit and on an error output that
// abschluss_fehler maps to a code, also after exit 0: the mapped code with the
// error tail comes first, else render_fehler "ffmpeg-Fehler (Code {code}):
// {tail}". A failed first attempt, or any cancel, throws that RenderFehler
// (the retry's own file removed); a failed later attempt logs the failure and
// the previous result stands.
void abschluss_versuche(const Versuchsauftrag& auftrag);

}  // namespace fieldreel::musik
