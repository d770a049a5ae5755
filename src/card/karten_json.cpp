#include "card/karten_json.hpp"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>
#include <system_error>

#include "common/text.hpp"

namespace fieldreel::card {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view BOM = "\xEF\xBB\xBF";
constexpr std::string_view LEERRAUM = " \t\r\n\f\v";

std::string_view ohne_rand(std::string_view text) {
  for (;;) {
    const std::size_t vorher = text.size();
    while (text.substr(0, BOM.size()) == BOM) text.remove_prefix(BOM.size());
    const std::size_t anfang = text.find_first_not_of(LEERRAUM);
    text.remove_prefix(anfang == std::string_view::npos ? text.size() : anfang);
    if (text.size() == vorher) break;
  }
  const std::size_t ende = text.find_last_not_of(LEERRAUM);
  return ende == std::string_view::npos ? std::string_view{} : text.substr(0, ende + 1);
}

bool hat_lesbare_endung(const fs::path& pfad) {
  const std::string name = klein(pfad.filename().string());
  return std::any_of(LESBARE_ENDUNGEN.begin(), LESBARE_ENDUNGEN.end(), [&](std::string_view endung) {
    return name.size() > endung.size() && name.ends_with(endung);
  });
}

}  // namespace

nlohmann::json erster_json_wert(std::string_view bytes) {
  std::string text = utf8_ersetzen(bytes);
  text.erase(std::remove(text.begin(), text.end(), '\0'), text.end());
  std::istringstream strom{std::string(ohne_rand(text))};
  nlohmann::json wert;
  try {
    // Reading from a stream takes the first complete value and leaves the rest.
    strom >> wert;
  } catch (const nlohmann::json::exception& fehler) {
    throw KartenFehler(std::string("kein JSON: ") + fehler.what());
  }
  return wert;
}

nlohmann::json lade_json(const fs::path& pfad) {
  if (!hat_lesbare_endung(pfad)) throw KartenFehler("nicht erlaubt: " + pfad.filename().string());
  std::error_code fehler;
  if (!fs::is_regular_file(fs::symlink_status(pfad, fehler))) {
    throw KartenFehler("keine Datei: " + pfad.filename().string());
  }
  std::ifstream datei(pfad, std::ios::binary);
  if (!datei) throw KartenFehler("nicht lesbar: " + pfad.filename().string());
  const std::string inhalt((std::istreambuf_iterator<char>(datei)), std::istreambuf_iterator<char>());
  if (datei.bad()) throw KartenFehler("nicht lesbar: " + pfad.filename().string());
  return erster_json_wert(inhalt);
}

}  // namespace fieldreel::card
