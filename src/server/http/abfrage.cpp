/*
 * Splits a query string into decoded name and value pairs and looks values up by linear search, so
 * the first match wins.
 */
#include "server/http/abfrage.hpp"

#include "common/text.hpp"
#include "server/http/pfade.hpp"

namespace fieldreel::http {

std::string formular_dekodiert(std::string_view text) {
  return utf8_ersetzen(prozent_dekodiert(text, Plus::leerzeichen));
}

Abfrageparameter::Abfrageparameter(std::string_view abfrage) {
  abfrage = abfrage.substr(0, abfrage.find('#'));
  while (!abfrage.empty()) {
    const std::size_t ende = abfrage.find('&');
    // Splitting happens on the raw text and decoding afterwards, so an escaped "%26" or "%3D"
    // stays part of its value.
    const std::string_view paar = abfrage.substr(0, ende);
    abfrage = ende == std::string_view::npos ? std::string_view{} : abfrage.substr(ende + 1);
    if (paar.empty()) continue;
    // Only the first "=" separates: "a=b=c" gives name "a" and value "b=c".
    const std::size_t gleich = paar.find('=');
    if (gleich == std::string_view::npos) {
      paare_.emplace_back(formular_dekodiert(paar), std::string());
    } else {
      paare_.emplace_back(formular_dekodiert(paar.substr(0, gleich)), formular_dekodiert(paar.substr(gleich + 1)));
    }
  }
}

std::string Abfrageparameter::wert(std::string_view name) const {
  for (const auto& [schluessel, wert] : paare_) {
    if (schluessel == name) return wert;
  }
  return {};
}

}  // namespace fieldreel::http
