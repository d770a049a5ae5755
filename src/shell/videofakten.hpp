#pragma once
// The facts of a video file the page shows before an import: frame size,
// modification time and size.

#include <chrono>
#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

namespace fieldreel::shell {

// How long the light probe may take for the bridge: a file on a stalled network
// share must not keep the import waiting.
inline constexpr std::chrono::milliseconds VIDEOFAKTEN_LIMIT{15'000};

// {breite, hoehe, mtime ("YYYY-MM-DDTHH:MM:SS", local time), bytes} of the
// file at `pfad`, probed with `ffmpeg` within `zeitlimit`; null when the path
// is empty or relative, names no regular file (a FIFO or a device would hang
// the probe, so it is never opened), or ffmpeg gives no frame size in time.
// Blocks up to `zeitlimit`; run it off the main thread. Never throws.
nlohmann::json video_fakten(const std::filesystem::path& ffmpeg, const std::string& pfad,
                            std::chrono::milliseconds zeitlimit = VIDEOFAKTEN_LIMIT);

}  // namespace fieldreel::shell
