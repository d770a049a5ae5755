#include "server/version_antwort.hpp"

namespace fieldreel {

nlohmann::json version_antwort(const Orte& orte, Einstellungen& einstellungen) {
  const nlohmann::json einstellungswerte = einstellungen.load_settings();
  nlohmann::json schalter = nlohmann::json::object();
  const auto gemerkt = einstellungswerte.find("serverSchalter");
  for (const char* name : {"render_v2", "upload_profil_pflicht", "musik_aktiv"}) {
    nlohmann::json wert = nullptr;
    if (gemerkt != einstellungswerte.end() && gemerkt->is_object()) {
      const auto eintrag = gemerkt->find(name);
      if (eintrag != gemerkt->end() && eintrag->is_boolean()) wert = *eintrag;
    }
    schalter[name] = wert;
  }
  return {{"version", orte.version()}, {"frozen", orte.ist_gepackt()}, {"kanal", orte.kanal()}, {"schalter", schalter}};
}

}  // namespace fieldreel
