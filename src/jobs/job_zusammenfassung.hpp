#pragma once
// What a job record shows of a finished video: the music credit and music plan
// summaries taken from its music companion file, and the scope source taken
// from its clip note. Pure functions of the parsed companion objects;
// thread-safe.

#include <utility>

#include <nlohmann/json.hpp>

namespace fieldreel::jobs {

// The highlight types a scope source keeps of a clip note's `typen`.
inline constexpr const char* HIGHLIGHT_TYPEN[] = {"tor", "chance", "aktion", "custom"};

// The pair (musik, plan) of a music companion object; a pair of nulls when the
// argument is not an object.
// musik: `track_id` and the ten credit fields of the companion's `credit`
// (missing ones null); for own music (`quelle` "eigen") also `quelle` and `start_s`.
// plan: `ausrichtung`, `anker` ({art, quelle, abweichung_ms} or null),
// `treffer`, `abdeckung`, `einsatz`, `musik_ende` (missing ones null).
std::pair<nlohmann::json, nlohmann::json> musik_und_plan(const nlohmann::json& begleitdatei);

// The scope source of a clip note object, or null (no clip note, or neither a
// games-form scope nor a non-empty `src`).
nlohmann::json quelle_aus_vermerk(const nlohmann::json& vermerk);

}  // namespace fieldreel::jobs
