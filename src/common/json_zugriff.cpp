/*
 * The member readers here go through mitglied, which answers a missing member or a non-object with
 * one shared null, so they only need to look at the value they get back.
 */
#include "common/json_zugriff.hpp"

namespace fieldreel {

using nlohmann::json;

const json& mitglied(const json& objekt, std::string_view schluessel) {
  static const json leer;
  if (!objekt.is_object()) return leer;
  const auto stelle = objekt.find(schluessel);
  return stelle == objekt.end() ? leer : *stelle;
}

// The comparison is by type as well as value, so 0, an empty text and null all differ from false
// and count as on.
bool schalter_an(const json& objekt, std::string_view schluessel) { return mitglied(objekt, schluessel) != false; }

bool ist_nicht_leerer_text(const json& wert) { return wert.is_string() && !wert.get_ref<const std::string&>().empty(); }

json text_oder_null(const json& objekt, std::string_view schluessel) {
  const json& wert = mitglied(objekt, schluessel);
  return wert.is_string() ? wert : json(nullptr);
}

json nicht_leerer_text_oder_null(const json& objekt, std::string_view schluessel) {
  const json& wert = mitglied(objekt, schluessel);
  return ist_nicht_leerer_text(wert) ? wert : json(nullptr);
}

}  // namespace fieldreel
