/*
 * Builds the version answer from the application's places and a single read of the settings.
 */
#include "server/version_antwort.hpp"

#include <string>

#include "jobs/server_schalter.hpp"

namespace fieldreel::server {

nlohmann::json version_antwort(const Orte& orte, Einstellungen& einstellungen) {
  const nlohmann::json einstellungswerte = einstellungen.load_settings();
  nlohmann::json schalter = nlohmann::json::object();
  for (std::string_view name : jobs::SERVER_SCHALTER) {
    const nlohmann::json& wert = jobs::gemerkter_schalter(einstellungswerte, name);
    // A stored text such as "true" becomes null as well; the key is written either way, so no
    // switch is missing.
    schalter[std::string(name)] = wert.is_boolean() ? wert : nlohmann::json(nullptr);
  }
  return {{"version", orte.version()}, {"frozen", orte.ist_gepackt()}, {"kanal", orte.kanal()}, {"schalter", schalter}};
}

}  // namespace fieldreel::server
