#pragma once
// Which way a single-file video is made, and the way's name in the job list.
// Pure.

namespace fieldreel::render {

// Which way a video is made: frame-accurate or the older path.
enum class RenderWeg { genau, alt };

// The way's name in the job list (`renderWeg`): "v2" for genau, "alt" for alt.
constexpr const char* render_weg_name(RenderWeg weg) { return weg == RenderWeg::genau ? "v2" : "alt"; }

}  // namespace fieldreel::render
