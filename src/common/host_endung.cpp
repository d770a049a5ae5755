/*
 * Picks the permitted host suffix from the settings or falls back to the constant, and tests hosts
 * against a suffix on whole label boundaries. Both sides drop leading dots and use klein, so their
 * spellings compare alike.
 */
#include "common/host_endung.hpp"

#include "common/text.hpp"

namespace fieldreel {

namespace {

std::string_view ohne_fuehrende_punkte(std::string_view endung) {
  while (endung.starts_with('.')) endung.remove_prefix(1);
  return endung;
}

}  // namespace

std::string erlaubte_host_endung(const nlohmann::json& einstellungen) {
  if (einstellungen.is_object()) {
    const auto it = einstellungen.find(EINSTELLUNG_HOST_ENDUNG);
    if (it != einstellungen.end() && it->is_string()) {
      const std::string_view endung = ohne_fuehrende_punkte(it->get_ref<const std::string&>());
      if (!endung.empty()) return klein(endung);
    }
  }
  return std::string(ERLAUBTE_HOST_ENDUNG);
}

std::string erlaubte_host_endung(Einstellungen& einstellungen) {
  return erlaubte_host_endung(einstellungen.load_settings());
}

bool host_gehoert_zu(std::string_view host, std::string_view endung) {
  const std::string ende = "." + klein(ohne_fuehrende_punkte(endung));
  // An empty suffix leaves just ".", which would otherwise match a host with a trailing dot such
  // as "a.".
  if (ende.size() < 2) return false;
  const std::string host_klein = klein(host);
  return host_klein.size() > ende.size() && host_klein.ends_with(ende);
}

}  // namespace fieldreel
