#pragma once
// POST /api/musik/machbarkeit: how well each track of the music list would fit
// the chosen scenes of a recording, answered for up to MACHBARKEIT_MAX_TITEL
// tracks at once with the planner's coarse preview. One scenes object is built
// per request (the render's own szenen_fuer on the probed recording, or for
// the games form szenen_mehrquellen over its recordings) and shared
// by all tracks; the preview itself is pure arithmetic and reads no music.
//
// Thread-safe; probes the recordings through the shared probe cache. Sponsor
// cards are refused until their renderer exists, as the render request
// refuses them.

#include <nlohmann/json.hpp>

#include "common/antwort.hpp"
#include "common/orte.hpp"
#include "ffmpeg/quellen_probe.hpp"

namespace fieldreel::jobs {

inline constexpr std::size_t MACHBARKEIT_MAX_TITEL = 50;

// machbarkeit_antwort: 200 {ergebnisse: track id as text → {ergebnis,
// abdeckung, anker_art, anker_quelle}, or {ergebnis: null} for a track whose
// preview fails}; entries that are no object or whose id is no non-empty text
// or whole number are left out, a later entry replaces an earlier one of the
// same id. Refusals: a games form that fails its check (spiele_form.hpp, with
// `umfang` optional) with that check's answer; a missing recording 404 "Video
// nicht gefunden: <src>"; `tracks` no list of at most 50 or, in the file form,
// `markers` no list 400 "markers und tracks (höchstens 50)
// erforderlich."; a bad `sync` 400 musik_ungueltig; a probe or scenes failure
// 500 "Das Video ließ sich nicht lesen (<text>)." with the failure's code
// narrowed to the job codes. Photo cards and a sponsor intro or outro are
// previewed in both forms as the render lays them out: cards of their own
// length on the planning axis, with or without the logo file.
HandlerAntwort machbarkeit_antwort(const nlohmann::json& koerper, const Orte& orte, ffmpeg::ProbeCache& proben);

}  // namespace fieldreel::jobs
