#pragma once
// The upload version ("Fassung") of a recording: a smaller H.264 copy beside
// it, 720 lines (profile p5) or 1080 lines (p7). A recording that already fits
// the profile is only repacked; any other is encoded, keeping the camera's
// per-frame SEI user data (its telemetry) in the new stream.
//
// Building the command and choosing the name are pure functions; upload_fassung
// runs ffmpeg (below normal priority when asked) and is safe to call from any
// thread. It writes under a working name and moves the result into place only
// when it is complete; the source is never changed. How it fails: RenderFehler
// with code "abgebrochen" (cancelled), "platz" (disk full) or "fassung_fehler"
// (anything else, with the underlying text); no working file stays behind.

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ffmpeg/ffmpeg_lauf.hpp"
#include "ffmpeg/probe_bericht.hpp"
#include "ffmpeg/quellen_probe.hpp"

namespace fieldreel::render {

inline constexpr const char* CODE_PLATZ = "platz";
inline constexpr const char* CODE_FASSUNG_FEHLER = "fassung_fehler";

// One upload profile.
struct UploadProfil {
  std::string_view name;
  int hoehe = 0;  // lines
  std::string_view preset;
  int crf = 0;
  std::string_view maxrate;
  int maxrate_kbps = 0;  // maxrate as a number, for the repack test
  std::string_view bufsize;
  std::string_view audio;  // AAC bit rate
  double fps_max = 0;
};

inline constexpr std::array<UploadProfil, 2> UPLOAD_PROFILE = {
    UploadProfil{"p5", 720, "medium", 25, "3500k", 3500, "7000k", "96k", 30},
    UploadProfil{"p7", 1080, "medium", 27, "5000k", 5000, "10000k", "96k", 30},
};

// A rate counts as "at most fps_max" up to this much above it (29.97 and 30 alike).
inline constexpr double FPS_SPIELRAUM = 0.01;
// A recording is repacked up to this factor above the profile's maximum rate.
inline constexpr double BITRATE_SPIELRAUM = 1.1;

// The profile of that name; nullptr for any other name.
const UploadProfil* upload_profil(std::string_view name);

// The rate of the version for a source faster than fps_max + FPS_SPIELRAUM:
// the exact rate fraction divided by the smallest whole number that brings it
// to at most fps_max + FPS_SPIELRAUM, so that every n-th frame is taken evenly
// (59.94 → 30000/1001, 60 → 30, 50 → 25). Nullopt for a rate within the limit.
std::optional<ffmpeg::Bruch> verringerte_bildrate(double fps, double fps_max);

// What one version run does.
struct FassungPlan {
  std::vector<std::string> befehl;  // argument 0 is the ffmpeg path
  bool umgepackt = false;
  std::optional<int> hoehe;  // lines of the result, when known
};

// The repack or encode command from the source's probe (absent facts count as
// unknown: such a source is encoded).
FassungPlan fassung_plan(const std::filesystem::path& ffmpeg, const std::filesystem::path& quelle,
                         const std::filesystem::path& arbeitsdatei, const ffmpeg::ProbeErgebnis& probe,
                         const UploadProfil& profil);

// The version's name in ordner: stamm + "_HD.mp4", else the first free
// stamm + "_HD (n).mp4" from n = 2 on.
std::string fassung_name(const std::filesystem::path& ordner, const std::string& stamm);

// Whether name is the working file of a version of a recording with this stem:
// "_downscaling_" + stamm + "_HD", optionally " (" digits ")", then ".mp4",
// letter case ignored. The stem is compared as text, never read as a pattern.
bool ist_fassung_arbeitsname(std::string_view name, std::string_view stamm);

// The result of a version.
struct FassungErgebnis {
  std::string datei;  // the file name written in the folder
  bool umgepackt = false;
  std::optional<int> hoehe;
  std::string profil;
};

// Receives progress in percent (0..100).
using ProzentMeldung = std::function<void(double prozent)>;

// Makes the version of quelle in ordner (algorithm above) and gives the result
// the source's access and modification times, so that it sorts beside the
// recording. Throws RenderFehler as described at the top.
FassungErgebnis upload_fassung(const std::filesystem::path& ffmpeg, ffmpeg::ProbeCache& proben,
                               const std::filesystem::path& quelle, const std::filesystem::path& ordner,
                               const UploadProfil& profil, const ProzentMeldung& bei_fortschritt,
                               const platform::Abbruch& abbruch,
                               platform::Prioritaet prioritaet = platform::Prioritaet::niedrig);

}  // namespace fieldreel::render
