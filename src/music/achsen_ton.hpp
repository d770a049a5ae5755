#pragma once
// The match sound of a render over several recordings as the music pass reads
// it: a stretch of the virtual axis (render/virtuelle_achse.hpp) is read from
// whichever files it overlaps, in each file's own time, with silence in the
// gaps between files. Blocking (one ffmpeg per overlapped file); no lock.

#include <filesystem>
#include <vector>

#include "render/virtuelle_achse.hpp"

namespace fieldreel::musik {

// Mono samples from `von_s` to `bis_s` on the axis at `rate`, round((bis_s −
// von_s) × rate) of them, between -1 and 1; zero where no file lies. Throws
// what ton_lesen (ereignisse.hpp) throws for a file whose sound cannot be read.
std::vector<double> achsen_ton_lesen(const std::filesystem::path& ffmpeg, const render::VirtuelleAchse& achse,
                                     double von_s, double bis_s, int rate);

}  // namespace fieldreel::musik
