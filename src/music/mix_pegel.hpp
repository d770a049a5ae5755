#pragma once
// The gains of the final mix: the music brought to its target loudness (never
// driving its true peak over the limit) and the match sound lifted towards its
// target, and the loudness measurement of the match sound that feeds them.
// Pure; thread-safe; never throws.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "music/mix_standard.hpp"

namespace fieldreel::musik {

// Gains in dB, 2 decimals.
struct Pegel {
  double g_musik_db = 0;
  double g_original_db = 0;
  nlohmann::json als_json() const { return {{"g_musik_db", g_musik_db}, {"g_original_db", g_original_db}}; }
};

// The ffmpeg arguments that measure the match sound of the concat list after
// the mix's 120-Hz high-pass (the summary goes to the error output).
std::vector<std::string> original_lautheit_befehl(const std::filesystem::path& ffmpeg,
                                                  const std::filesystem::path& concat_liste);

// The integrated loudness in the last "Summary:" of ebur128's output, LUFS;
// none when there is no summary, no value or an infinite one.
std::optional<double> lautheit_lesen(std::string_view fehlerausgabe);

// The gains from the music loudness and true peak and the match-sound loudness;
// a value that is absent or not finite counts as unknown.
Pegel pegel(std::optional<double> musik_lufs, std::optional<double> original_lufs, const MixEinstellungen& einstellungen,
            std::optional<double> musik_spitze_dbtp = std::nullopt);

// pegel with the music values taken from the track analysis's `lufs` and
// `true_peak_dbtp` (numbers, or texts holding one; booleans do not count).
Pegel pegel_aus_analyse(const nlohmann::json& analyse, std::optional<double> original_lufs,
                        const MixEinstellungen& einstellungen);

}  // namespace fieldreel::musik
