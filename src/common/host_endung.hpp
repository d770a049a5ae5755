#pragma once
// The host suffix of the object store that outside files (library music, and
// the photos and logos fetched from the cloud) may come from, read from the
// settings file, and the rule by which a host belongs to it. Pure apart from
// the settings read; thread-safe as far as Einstellungen is; never throws.

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "common/einstellungen.hpp"

namespace fieldreel {

// The settings key, and the suffix used when the key is missing or unusable.
inline constexpr std::string_view EINSTELLUNG_HOST_ENDUNG = "erlaubteHostEndung";
inline constexpr std::string_view ERLAUBTE_HOST_ENDUNG = "r2.cloudflarestorage.com";

// The suffix of a settings object without its leading dots, in lower case;
// ERLAUBTE_HOST_ENDUNG when the key is missing, not a text, or leaves nothing.
std::string erlaubte_host_endung(const nlohmann::json& einstellungen);
// The same, read from the settings file.
std::string erlaubte_host_endung(Einstellungen& einstellungen);

// Whether host (any letter case) ends in "." + endung, leading dots of endung
// ignored: "a.example.net" belongs to "example.net", "evilexample.net" and
// "example.net" itself do not. An empty suffix admits nothing.
bool host_gehoert_zu(std::string_view host, std::string_view endung);

}  // namespace fieldreel
