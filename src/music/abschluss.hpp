#pragma once
// The final pass of a render with music: the fixed filter graph that lays the
// music (from standard input) under the match sound with both gain curves, the
// complete ffmpeg command, the mapping of its error output to job error codes
// and the faststart check of music bytes. Pure; thread-safe; never throws.
// Running the command is the renderer's business (ffmpeg/ffmpeg_lauf.hpp).

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "music/mix_pegel.hpp"
#include "music/mix_plan.hpp"
#include "music/mix_standard.hpp"

namespace fieldreel::musik {

// The graph text: inputs 0 = concat list, 1 = music, 2 = music curve,
// 3 = match-sound curve; output label "[a]".
std::string filtergraph(const MixPlan& plan, const Pegel& pegel, const MixEinstellungen& einstellungen);

// The credit line of the result's "comment" tag: a credit object gives its
// non-empty `credit_text` and `aenderungshinweis` joined by a line break, a
// text is used as it is, anything else gives the empty text.
std::string credit_text(const nlohmann::json& credit);

// The final command: video copied, sound encoded once as AAC, music read from
// standard input, "-y" so that no overwrite question reads from that input,
// progress on standard output.
std::vector<std::string> abschluss_befehl(const std::filesystem::path& ffmpeg, const std::filesystem::path& concat_liste,
                                          const std::filesystem::path& musik_kurve,
                                          const std::filesystem::path& original_kurve,
                                          const std::filesystem::path& ziel, const MixPlan& plan, const Pegel& pegel,
                                          const nlohmann::json& credit, std::string_view track_id,
                                          const MixEinstellungen& einstellungen);

// The job error code the final pass's error output shows ("musik_unvollstaendig",
// "musik_lesefehler", "ausgabe_leer"), searched without regard to letter case;
// none when it shows none. Meant also for a pass that exited with 0.
std::optional<std::string> abschluss_fehler(std::string_view fehlerausgabe);

// Whether the top-level "moov" box comes before any "mdat" box in these bytes
// (music read through a pipe cannot be seeked back). A truncated or broken
// structure gives false.
bool faststart_ok(std::string_view bytes);

}  // namespace fieldreel::musik
