#include "jobs/server_schalter.hpp"

#include <string_view>

namespace fieldreel::jobs {

using nlohmann::json;

namespace {

const json& schalter(const json& einstellungen, std::string_view name) {
  static const json leer;
  if (!einstellungen.is_object()) return leer;
  const auto alle = einstellungen.find("serverSchalter");
  if (alle == einstellungen.end() || !alle->is_object()) return leer;
  const auto wert = alle->find(name);
  return wert == alle->end() ? leer : *wert;
}

}  // namespace

bool render_v2_aktiv(const json& einstellungen) { return schalter(einstellungen, "render_v2") != false; }

bool upload_profil_pflicht(const json& einstellungen) {
  return schalter(einstellungen, "upload_profil_pflicht") == true;
}

bool render_v2_aktiv(Einstellungen& einstellungen) { return render_v2_aktiv(einstellungen.load_settings()); }

bool upload_profil_pflicht(Einstellungen& einstellungen) {
  return upload_profil_pflicht(einstellungen.load_settings());
}

}  // namespace fieldreel::jobs
