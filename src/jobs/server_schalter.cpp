/*
 * Looks up the switches inside the settings' serverSchalter object; the overloads taking
 * Einstellungen load the settings on each call and pass them to the JSON ones.
 */
#include "jobs/server_schalter.hpp"

#include "common/json_zugriff.hpp"

namespace fieldreel::jobs {

using nlohmann::json;

const json& gemerkter_schalter(const json& einstellungen, std::string_view name) {
  return mitglied(mitglied(einstellungen, "serverSchalter"), name);
}

bool render_v2_aktiv(const json& einstellungen) {
  return schalter_an(mitglied(einstellungen, "serverSchalter"), SCHALTER_RENDER_V2);
}

bool upload_profil_pflicht(const json& einstellungen) {
  // Compared as JSON values, so the number 1 or the text "true" does not count as on.
  return gemerkter_schalter(einstellungen, SCHALTER_UPLOAD_PROFIL_PFLICHT) == true;
}

bool render_v2_aktiv(Einstellungen& einstellungen) { return render_v2_aktiv(einstellungen.load_settings()); }

bool upload_profil_pflicht(Einstellungen& einstellungen) {
  return upload_profil_pflicht(einstellungen.load_settings());
}

}  // namespace fieldreel::jobs
