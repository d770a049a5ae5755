#pragma once
// The true peak of a finished file's sound, as ffmpeg's ebur128 filter
// measures it: the command, reading the value from the loudness report and
// running the measurement (short call, 600 s limit). Thread-safe; never throws
// but on exhausted memory.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fieldreel::musik {

// The highest accepted true peak of a render with music, dBTP.
inline constexpr double TP_GRENZE_DBTP = -1.0;

// The ffmpeg arguments that measure the first audio stream of `datei` (the
// report goes to the error output).
std::vector<std::string> true_peak_befehl(const std::filesystem::path& ffmpeg, const std::filesystem::path& datei);

// The "Peak:" value in dBFS of the "True peak:" part of the last "Summary:"
// block (minus infinity for "-inf"); none without such a block or value.
std::optional<double> true_peak_lesen(std::string_view fehlerausgabe);

// Runs the measurement; none when ffmpeg fails, does not start, passes the
// limit or reports no value.
std::optional<double> true_peak(const std::filesystem::path& ffmpeg, const std::filesystem::path& datei);

}  // namespace fieldreel::musik
