#pragma once
// The two remembered server switches that steer rendering and uploads, read
// from the settings file ("serverSchalter", written by the cloud status call)
// on every call, so a change takes effect at the next job. Thread-safe as far
// as Einstellungen is; never throws.

#include <array>
#include <string_view>

#include <nlohmann/json.hpp>

#include "common/einstellungen.hpp"

namespace fieldreel::jobs {

inline constexpr std::string_view SCHALTER_RENDER_V2 = "render_v2";
inline constexpr std::string_view SCHALTER_UPLOAD_PROFIL_PFLICHT = "upload_profil_pflicht";
inline constexpr std::string_view SCHALTER_MUSIK_AKTIV = "musik_aktiv";
// Every switch the cloud may set, in the order of the version answer.
inline constexpr std::array<std::string_view, 3> SERVER_SCHALTER{SCHALTER_RENDER_V2, SCHALTER_UPLOAD_PROFIL_PFLICHT,
                                                                 SCHALTER_MUSIK_AKTIV};

// The value remembered under serverSchalter.<name> of a settings object, as it
// stands (any JSON value); null when it or the serverSchalter object is missing.
const nlohmann::json& gemerkter_schalter(const nlohmann::json& einstellungen, std::string_view name);

// From a settings object: true unless serverSchalter.render_v2 is exactly false.
bool render_v2_aktiv(const nlohmann::json& einstellungen);
// From a settings object: true only when serverSchalter.upload_profil_pflicht is exactly true.
bool upload_profil_pflicht(const nlohmann::json& einstellungen);

// The same, read from the settings file.
bool render_v2_aktiv(Einstellungen& einstellungen);
bool upload_profil_pflicht(Einstellungen& einstellungen);

}  // namespace fieldreel::jobs
