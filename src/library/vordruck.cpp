// Writing the consent form and remembering the last one written.
#include "library/vordruck.hpp"

#include <mutex>
#include <system_error>

#include "common/datei.hpp"
#include "common/systemfehler.hpp"
#include "common/text.hpp"

namespace fieldreel::library {

namespace {

using nlohmann::json;

// A template is a page of a few kilobytes; anything larger is not ours.
constexpr std::size_t VORLAGE_GRENZE_BYTES = 1024 * 1024;

// Guards letzter: the path of the form written last by this process.
std::mutex vordruck_lock;
std::optional<fs::path> letzter;

// The template as UTF-8 text with LF line ends, or nullopt when it is missing,
// unreadable or no UTF-8.
std::optional<std::string> vorlage_lesen(const Orte& orte) {
  std::string roh;
  if (begrenzt_lesen(orte.get_base_path() / VORDRUCK_VORLAGE, VORLAGE_GRENZE_BYTES, roh) != 0) return std::nullopt;
  if (!ist_gueltiges_utf8(roh)) return std::nullopt;
  std::string text;
  text.reserve(roh.size());
  for (std::size_t i = 0; i < roh.size(); ++i) {
    if (roh[i] != '\r') {
      text += roh[i];
      continue;
    }
    text += '\n';
    if (i + 1 < roh.size() && roh[i + 1] == '\n') ++i;
  }
  return text;
}

}  // namespace

HandlerAntwort vordruck_erstellen(const json& koerper, const Orte& orte) {
  if (!koerper.is_object() || !koerper.contains("felder") || !koerper["felder"].is_object()) {
    return handler_fehler(400, "felder erforderlich.");
  }
  const std::optional<std::string> vorlage = vorlage_lesen(orte);
  if (!vorlage) return handler_fehler(500, "Die Vorlage des Elternbogens fehlt.");
  const json& felder = koerper["felder"];
  const std::string text = vordruck_fuellen(*vorlage, felder, vordruck_wappen(koerper.value("wappen", json())));
  const std::string datei = vordruck_dateiname(felder.value("team_name", json()));

  fs::path ordner;
  try {
    ordner = orte.get_vordrucke_dir(Anlegen::ja);
  } catch (const fs::filesystem_error& fehler) {
    return speichern_fehlgeschlagen(fehler.code());
  }
  const fs::path ziel = ordner / datei;
  const fs::path teil = ziel.string() + ".teil";
  std::error_code fehler;
  if (const int nummer = datei_synchron_schreiben(teil, text); nummer != 0) {
    fehler = std::error_code(nummer, std::generic_category());
  } else {
    fs::rename(teil, ziel, fehler);
  }
  if (fehler) {
    std::error_code ignoriert;
    fs::remove(teil, ignoriert);
    return speichern_fehlgeschlagen(fehler);
  }
  ordner_syncen(ordner);
  {
    std::lock_guard<std::mutex> sperre(vordruck_lock);
    letzter = ziel;
  }
  return {200, {{"datei", datei}}};
}

std::optional<fs::path> letzter_vordruck() {
  std::lock_guard<std::mutex> sperre(vordruck_lock);
  return letzter;
}

}  // namespace fieldreel::library
