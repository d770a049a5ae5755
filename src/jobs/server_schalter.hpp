#pragma once
// The two remembered server switches that steer rendering and uploads, read
// from the settings file ("serverSchalter", written by the cloud status call)
// on every call, so a change takes effect at the next job. Thread-safe as far
// as Einstellungen is; never throws.

#include <nlohmann/json.hpp>

#include "common/einstellungen.hpp"

namespace fieldreel::jobs {

// From a settings object: true unless serverSchalter.render_v2 is exactly false.
bool render_v2_aktiv(const nlohmann::json& einstellungen);
// From a settings object: true only when serverSchalter.upload_profil_pflicht is exactly true.
bool upload_profil_pflicht(const nlohmann::json& einstellungen);

// The same, read from the settings file.
bool render_v2_aktiv(Einstellungen& einstellungen);
bool upload_profil_pflicht(Einstellungen& einstellungen);

}  // namespace fieldreel::jobs
