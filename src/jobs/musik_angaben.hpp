#pragma once
// The checks of the music part of a render request: the library music object
// and its beat-sync choice. Each gives the normalised value or nothing (the
// request is then answered with MUSIK_UNGUELTIG). Pure; thread-safe.

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "common/antwort.hpp"
#include "common/host_endung.hpp"

namespace fieldreel::jobs {

// 400 {"error": "Die Musik-Angaben sind unvollständig.", "fehlerCode": "musik_ungueltig"}, a fresh copy.
HandlerAntwort musik_ungueltig();

// {ziel, spielraum} of a sync choice (null counts as an empty object; missing
// values become "takt" and "normal"; any other key is dropped), or nullopt.
std::optional<nlohmann::json> sync_pruefen(const nlohmann::json& sync);

// The normalised library music object: a copy with `trackId` (lower case),
// `quelle`, `ducking`, `original` and `sync` replaced by the checked values; or
// nullopt on the first fault (also for own music, quelle "eigen"). The source
// is checked by musik::quelle_pruefen against host_endung.
std::optional<nlohmann::json> musik_angaben_pruefen(const nlohmann::json& musik,
                                                    std::string_view host_endung = ERLAUBTE_HOST_ENDUNG);

}  // namespace fieldreel::jobs
