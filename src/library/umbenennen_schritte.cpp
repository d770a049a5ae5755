/*
 * Holds the steps that the rename handlers have in common: reading a text from the request,
 * listing the folder, testing the new name for a collision, and running the finished plan. The
 * listing is taken once by the handler and passed to the collision check. Failures of the plan end
 * up as answers with 423 or 500.
 */
#include "library/umbenennen_schritte.hpp"

#include "common/systemfehler.hpp"
#include "common/text.hpp"
#include "library/umbenennen.hpp"
#include "library/umbenennen_vermerk.hpp"

namespace fieldreel::library {

namespace fs = std::filesystem;

std::string text_feld(const nlohmann::json& koerper, const char* schluessel) {
  if (!koerper.is_object()) return {};
  auto wert = koerper.find(schluessel);
  // The type is checked first because get<std::string> throws on a value of another type.
  if (wert == koerper.end() || !wert->is_string()) return {};
  return wert->get<std::string>();
}

std::vector<std::string> ordner_eintraege(const fs::path& ordner) {
  std::vector<std::string> namen;
  std::error_code fehler;
  // An error while listing ends the loop, and the names gathered so far are returned.
  for (fs::directory_iterator it(ordner, fehler), ende; !fehler && it != ende; it.increment(fehler)) {
    namen.push_back(it->path().filename().string());
  }
  return namen;
}

bool kollidiert(const fs::path& ordner, const std::vector<std::string>& eintraege, const std::string& alt,
                const std::string& neu) {
  const std::string gefaltet = falte_gross_klein(neu);
  for (const std::string& eintrag : eintraege) {
    // The file's own entry is skipped, so that "spiel.mp4" can become "Spiel.mp4".
    if (eintrag != alt && falte_gross_klein(eintrag) == gefaltet) return true;
  }
  std::error_code fehler;
  if (!fs::exists(fs::symlink_status(ordner / neu, fehler))) return false;
  // The path can exist although no listed name matched, for instance when the file appeared after
  // the listing. If the comparison itself fails, equivalent gives false and the name counts as
  // taken.
  return !fs::equivalent(ordner / alt, ordner / neu, fehler);
}

HandlerAntwort existiert_bereits(const std::string& name) {
  return handler_fehler(409, "\"" + name + "\" existiert bereits.");
}

HandlerAntwort umbenennen_fehler(const std::error_code& fehler) {
  if (fehler == std::errc::device_or_resource_busy || fehler == std::errc::text_file_busy) {
    return handler_fehler(423, DATEI_IN_VERWENDUNG);
  }
  return handler_fehler(500, UMBENENNEN_FEHLGESCHLAGEN + fehler_grund(fehler) + ".");
}

std::optional<HandlerAntwort> plan_ausfuehren_wenn_frei(const fs::path& ordner, const Umbenennungen& plan,
                                                        const Umbenenner& umbenenner, std::string_view bereich,
                                                        platform::Belegungen& belegungen) {
  std::vector<fs::path> alte;
  for (const auto& [alt, neu] : plan) alte.push_back(ordner / alt);
  std::error_code fehler;
  // The plan runs inside the callback, while wenn_frei keeps new holds away; its result comes out
  // through the captured fehler. A false return means the callback did not run.
  if (!belegungen.wenn_frei(alte, [&] { fehler = plan_ausfuehren(ordner, plan, umbenenner, bereich); }))
    return handler_fehler(423, DATEI_IN_VERWENDUNG);
  if (fehler) return umbenennen_fehler(fehler);
  return std::nullopt;
}

}  // namespace fieldreel::library
