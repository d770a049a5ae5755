#pragma once
// How a render gets the bytes of its music track: a preload of library music
// or an own track hands the render pass a provider that blocks until the bytes
// are there. Both kinds of music meet the music pass only through this.

#include <functional>
#include <memory>
#include <string>

namespace fieldreel::musik {

// The whole track as held in memory (a faststart AAC M4A), shared between jobs
// that use the same track.
using MusikBytes = std::shared_ptr<const std::string>;

// Blocks until the track is loaded and returns its bytes (never null). A load
// that failed or was stopped throws ffmpeg::RenderFehler with the load's code
// and text, which fail the job.
using MusikAnbieter = std::function<MusikBytes()>;

}  // namespace fieldreel::musik
