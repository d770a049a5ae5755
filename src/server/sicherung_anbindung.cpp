/*
 * Puts the peer check in front of the library's backup functions and turns a refused or unreadable
 * body into an error answer.
 */
#include "server/sicherung_anbindung.hpp"

#include <variant>

#include "library/sicherung.hpp"
#include "server/http/herkunft.hpp"

namespace fieldreel::server {

HandlerAntwort sicherung_annehmen(http::Anfrage& anfrage, const Orte& orte) {
  if (!anfrage.von_hier()) {
    anfrage.verwirf_koerper();
    return handler_fehler(403, http::NUR_EIGENE_OBERFLAECHE);
  }
  auto gelesen = anfrage.lies_json_koerper(library::SICHERUNG_MAX_BYTES);
  if (auto* fehler = std::get_if<http::KoerperFehler>(&gelesen)) {
    // Only a 413 gets the backups' own wording; any other failure keeps the status and text that
    // the body reader reported.
    if (fehler->status == 413) return handler_fehler(413, library::SICHERUNG_ZU_GROSS);
    return handler_fehler(fehler->status, fehler->text);
  }
  return library::sicherung_speichern(std::get<nlohmann::json>(gelesen), orte);
}

HandlerAntwort sicherung_abfragen(http::Anfrage& anfrage, const http::Abfrageparameter& parameter, const Orte& orte) {
  if (!anfrage.von_hier()) return handler_fehler(403, http::NUR_EIGENE_OBERFLAECHE);
  const std::string datei = parameter.wert("datei");
  // An empty datei selects the list, so sicherung_holen is never asked for an empty name.
  if (datei.empty()) return library::sicherung_liste(orte);
  return library::sicherung_holen(datei, orte);
}

}  // namespace fieldreel::server
