#pragma once
// The checks of the music part of a render request: the library music object,
// its download source and its beat-sync choice. Each gives the normalised value
// or nothing (the request is then answered with MUSIK_UNGUELTIG). Pure; thread-safe.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include <nlohmann/json.hpp>

#include "common/antwort.hpp"

namespace fieldreel::jobs {

// The host suffix of the object store that library music is fetched from.
inline constexpr std::string_view ERLAUBTE_HOST_ENDUNG = ".r2.cloudflarestorage.com";
inline constexpr std::int64_t MUSIK_MAX_GROESSE = 50000000;
inline constexpr std::size_t MUSIK_URL_ZEICHEN_MAX = 8192;

// 400 {"error": "Die Musik-Angaben sind unvollständig.", "fehlerCode": "musik_ungueltig"}, a fresh copy.
HandlerAntwort musik_ungueltig();

// Whether a download address may be fetched: scheme https, a host (letters,
// digits, dots and hyphens only) that ends in host_endung and is longer than it,
// no user name or password, no port or port 443.
bool adresse_erlaubt(std::string_view url, std::string_view host_endung = ERLAUBTE_HOST_ENDUNG);

// The checked source {url, groesse, sha256 in lower case}, or the reason it was
// refused: "quelle fehlt", "url", "host", "groesse" or "sha256".
std::variant<nlohmann::json, std::string> quelle_pruefen(const nlohmann::json& quelle,
                                                         std::string_view host_endung = ERLAUBTE_HOST_ENDUNG);

// {ziel, spielraum} of a sync choice (null counts as an empty object; missing
// values become "takt" and "normal"; any other key is dropped), or nullopt.
std::optional<nlohmann::json> sync_pruefen(const nlohmann::json& sync);

// The normalised library music object: a copy with `trackId` (lower case),
// `quelle`, `ducking`, `original` and `sync` replaced by the checked values; or
// nullopt on the first fault (also for own music, quelle "eigen").
std::optional<nlohmann::json> musik_angaben_pruefen(const nlohmann::json& musik,
                                                    std::string_view host_endung = ERLAUBTE_HOST_ENDUNG);

}  // namespace fieldreel::jobs
