#pragma once
// The share copy of a highlight video: at most 1080 lines with the index at
// the file's start, so that a browser plays it at once; made before uploading.
// A source taller than 1080 lines or not in ".mp4" is encoded (AAC sound kept
// as it is, other sound encoded once); any other is only repacked (seconds).
// The global metadata (music marker and credit) stays either way.
//
// The copy is written as "_teilen_" + its name in the target folder and
// renamed onto its name when complete, so a half copy never carries the final
// name; a failure removes the working file. A target that is the source itself
// is refused before anything is written, so the source is never changed.
//
// Blocking; holds no lock. Failures are ffmpeg::RenderFehler (render_fehler,
// abgebrochen when cancelled).

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ffmpeg/probe_bericht.hpp"
#include "ffmpeg/quellen_probe.hpp"
#include "render/einzel_render.hpp"

namespace fieldreel::render {

inline constexpr int TEILEN_MAX_HOEHE = 1080;
inline constexpr std::string_view TEILEN_ARBEITS_PRAEFIX = "_teilen_";
inline constexpr const char* TEILEN_AUF_QUELLE_TEXT = "Die Kopie zum Teilen würde ihre eigene Quelle überschreiben.";

// Whether the share copy must be encoded: taller than TEILEN_MAX_HOEHE, or an
// extension other than ".mp4" (letter case ignored). probe: nullopt after a failed probe.
bool teilen_kodieren(const std::filesystem::path& quelle, const std::optional<ffmpeg::ProbeErgebnis>& probe);

// The encode (scaled to at most 1080 lines, libx264 veryfast crf 23) and the repack commands.
std::vector<std::string> teilen_kodieren_befehl(const std::filesystem::path& ffmpeg, const std::filesystem::path& quelle,
                                                bool ton_ist_aac, const std::filesystem::path& ziel);
std::vector<std::string> teilen_umpacken_befehl(const std::filesystem::path& ffmpeg, const std::filesystem::path& quelle,
                                                const std::filesystem::path& ziel);

// Makes the copy folder / (the source's stem + ".mp4"), replacing a file of that
// name, and gives its path. Progress (percent) is reported while encoding.
std::filesystem::path teilen_kopie(const std::filesystem::path& ffmpeg, ffmpeg::ProbeCache& proben,
                                   const std::filesystem::path& quelle, const std::filesystem::path& ordner,
                                   const Rueckmeldung& rueckmeldung);

}  // namespace fieldreel::render
