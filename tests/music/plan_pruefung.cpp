/*
 * Descends through both JSON values together, extending the path at each key or index, and hands
 * the first difference found back up unchanged.
 */
#include "plan_pruefung.hpp"

namespace fieldreel::musik::test {

std::string abweichung(const nlohmann::json& ist, const nlohmann::json& erwartet, const std::string& pfad) {
  if (erwartet.is_object() && ist.is_object()) {
    for (const auto& [schluessel, wert] : erwartet.items()) {
      if (!ist.contains(schluessel)) return pfad + "/" + schluessel + ": fehlt";
      const std::string unter = abweichung(ist[schluessel], wert, pfad + "/" + schluessel);
      if (!unter.empty()) return unter;
    }
    return "";
  }
  // Lists of unequal length skip this branch and are reported whole by the last line.
  if (erwartet.is_array() && ist.is_array() && erwartet.size() == ist.size()) {
    for (std::size_t i = 0; i < erwartet.size(); ++i) {
      const std::string unter = abweichung(ist[i], erwartet[i], pfad + "/" + std::to_string(i));
      if (!unter.empty()) return unter;
    }
    return "";
  }
  // Numbers compare by value, so an expected 1 also matches 1.0.
  if (ist == erwartet) return "";
  return pfad + ": erwartet " + erwartet.dump() + ", erhalten " + ist.dump();
}

}  // namespace fieldreel::musik::test
