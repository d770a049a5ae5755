#pragma once
// Joining the rendered sections into one video: the concat list of the
// frame-accurate path (bare file names with each section's exact duration) and
// its final command without music (picture copied, the whole sound encoded to
// AAC once, index at the front), and the older path's list and join command.
// Pure: building never runs anything.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "scenes/bruch.hpp"

namespace fieldreel::render {

// One section file in the working folder and its frame count.
struct ListenEintrag {
  std::string name;        // bare file name, e.g. "abschnitt_000.mov"
  std::int64_t n_bilder = 1;
};

// A file name inside single quotes of a concat list: each ' becomes '\''.
std::string concat_name(const std::string& name);

// "ffconcat version 1.0", then per section "file '{name}'" and "duration {n ÷ fps}"
// (six decimals); every line ends with "\n".
std::string concat_liste_text(const std::vector<ListenEintrag>& eintraege, const szenen::Bruch& fps);

// -y -f concat -safe 0 -i LIST -map 0:v -map 0:a -c:v copy -c:a aac -b:a 192k
// -movflags +faststart -progress pipe:1 -nostats TARGET.
std::vector<std::string> abschluss_befehl_ohne_musik(const std::filesystem::path& ffmpeg,
                                                     const std::filesystem::path& liste,
                                                     const std::filesystem::path& ziel);

// The older path's list: one "file '{full path}'" line per segment.
std::string alte_liste_text(const std::vector<std::filesystem::path>& segmente);
// -y -f concat -safe 0 -i LIST -c copy -movflags +faststart TARGET.
std::vector<std::string> alter_verbinden_befehl(const std::filesystem::path& ffmpeg,
                                                const std::filesystem::path& liste,
                                                const std::filesystem::path& ziel);

}  // namespace fieldreel::render
