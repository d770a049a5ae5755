#pragma once
// GET /api/version: version, packaged or not, channel and the cloud's feature
// switches as last remembered in the settings file.

#include <nlohmann/json.hpp>

#include "common/einstellungen.hpp"
#include "common/orte.hpp"

namespace fieldreel::server {

// {"version", "frozen", "kanal", "schalter": {"render_v2", "upload_profil_pflicht",
// "musik_aktiv"}}; each switch is the boolean stored under "serverSchalter" or null
// (absent, not a boolean, or no "serverSchalter" object at all).
nlohmann::json version_antwort(const Orte& orte, Einstellungen& einstellungen);

}  // namespace fieldreel::server
