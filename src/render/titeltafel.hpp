#pragma once
// The title card of a game in a render over several recordings: a black
// picture of the output size with the game's title, as long as the card
// section, with silent sound, encoded like every other section so that the
// final step joins it by copying. Building the command is pure; the filter
// writes nothing.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "render/auftrag.hpp"
#include "scenes/bruch.hpp"

namespace fieldreel::render {

// Length of a title card.
inline constexpr double TITELTAFEL_DAUER_S = 2.0;

// The frames of a card on the raster fps: max(1, round(TITELTAFEL_DAUER_S × fps)).
std::int64_t titeltafel_bilder(const szenen::Bruch& fps);

// The overlay graph of a card from "[vq]" to "[vout]": the job's overlay with
// the game's title over a segment of the card's length plus 0.1 s (so the
// title shows for the card's full length with its fades), and nothing else:
// no goals, logos, board, tracks, score or clock. `vorbereitung` is the game's;
// without a title the picture stays plain black.
std::string titeltafel_filter(const AuftragVorbereitung& vorbereitung, double dauer_s);

// The card command: input 0 is lavfi's black colour source of breite × hoehe at
// the raster rate; the picture is ended in the graph after n frames (never by
// "-frames:v", which would cut the silent sound short); otherwise the section
// command's arguments. `ton` is the silent sound chain ending in "[aend]";
// `ziel` an absolute path.
std::vector<std::string> titeltafel_befehl(const std::filesystem::path& ffmpeg, std::int64_t n,
                                           const szenen::Bruch& fps, long long breite, long long hoehe,
                                           const std::string& video_filter, const std::string& ton,
                                           const std::filesystem::path& ziel, int threads);

}  // namespace fieldreel::render
