#pragma once
// The export with credits: a copy of a music highlight video with a 4-second
// silent end card that names the music (the last frame as a still, a dark
// band, up to three lines). When the card's H.264 parameter sets equal the
// video's, the two are joined by copying (seconds); otherwise, or when that
// join fails, both are decoded and encoded again.
//
// The result is written as "_rendering_" + the target's name in the target's
// folder and renamed onto the target when complete; a failure removes that
// working file. The card is built in a private temporary folder "abspann_…"
// below the given working root (mode 0700), removed on success and kept for
// diagnosis on failure (unless cancelled). The source is never changed.
//
// Blocking; runs its ffmpeg children on the calling thread and holds no lock.
// Failures are ffmpeg::RenderFehler: ohne_musik and musik_nennung for a credit
// that allows no card, render_fehler for everything else (a bad source, a
// failed run), abgebrochen when cancelled. Holding the source against delete
// and rename is the caller's business.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "ffmpeg/quellen_probe.hpp"
#include "render/einzel_render.hpp"
#include "render/schriften.hpp"

namespace fieldreel::render {

// Where an export works.
struct ExportUmgebung {
  std::filesystem::path ffmpeg;
  std::filesystem::path arbeits_wurzel;  // the private "abspann_…" folder is made here
  SchriftQuelle schriften;
};

// The H.264 parameter sets of a file's first frame (h264_parameter_aus_annexb
// over h264_parameter_befehl, 60 s limit); nullopt when ffmpeg fails or gives nothing.
std::optional<std::vector<std::string>> h264_parameter(const std::filesystem::path& ffmpeg,
                                                       const std::filesystem::path& datei);

// Exports quelle with its end card to ziel (progress 0, 20 after the card, 99
// after the join, 100 when in place) and gives ziel. credit: the music credit
// (karten_zeilen decides the lines from it and `zeilen`). The target's folder
// is created when missing; an existing target is replaced.
std::filesystem::path export_mit_abspann(const ExportUmgebung& umgebung, ffmpeg::ProbeCache& proben,
                                         const std::filesystem::path& quelle, const std::filesystem::path& ziel,
                                         const nlohmann::json& credit,
                                         const std::optional<std::vector<std::string>>& zeilen,
                                         const Rueckmeldung& rueckmeldung);

}  // namespace fieldreel::render
