#pragma once
// The constants answer: the default values the interface must share with the
// program (scene lengths, live-scene geometry, the upload height limit and the
// music defaults), gathered from where they are defined. Pure.

#include <nlohmann/json.hpp>

namespace fieldreel::render {

// The largest video height accepted for upload; upload copies are scaled to it.
inline constexpr int UPLOAD_MAX_HOEHE = 1080;

// The eleven keys of GET /api/konstanten.
nlohmann::json konstanten();

}  // namespace fieldreel::render
