/*
 * Turns the bytes of a companion file into one JSON value. lade_json checks the name, reads the
 * file and hands its text to erster_json_wert, which repairs and trims it before parsing. Failures
 * of either step leave as KartenFehler, so callers have one type to catch.
 */
#include "card/karten_json.hpp"

#include <algorithm>
#include <variant>

#include "common/json_lesen.hpp"
#include "common/text.hpp"

namespace fieldreel::card {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view BOM = "\xEF\xBB\xBF";
constexpr std::string_view LEERRAUM = " \t\r\n\f\v";

// Marks and white space may alternate, so both are stripped until a round removes nothing: mark,
// blank, mark, "{" takes two rounds and a third to notice the end. The result is a view into the
// given text, which must outlive it.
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

// The name must be longer than the ending, so a file called just ".mark" is refused.
bool hat_lesbare_endung(const fs::path& pfad) {
  const std::string name = klein(pfad.filename().string());
  return std::any_of(LESBARE_ENDUNGEN.begin(), LESBARE_ENDUNGEN.end(), [&](std::string_view endung) {
    return name.size() > endung.size() && name.ends_with(endung);
  });
}

}  // namespace

nlohmann::json erster_json_wert(std::string_view bytes) {
  // NULs go before trimming, since one in front of a byte order mark would hide it from ohne_rand.
  std::string text = utf8_ersetzen(bytes);
  text.erase(std::remove(text.begin(), text.end(), '\0'), text.end());
  auto ergebnis = json_aus_dateitext(ohne_rand(text), JsonRest::ignoriert);
  if (auto* wert = std::get_if<nlohmann::json>(&ergebnis)) return std::move(*wert);
  if (std::get<JsonDateiFehler>(ergebnis) == JsonDateiFehler::zu_tief) throw KartenFehler("zu tief verschachtelt");
  throw KartenFehler("kein JSON");
}

nlohmann::json lade_json(const fs::path& pfad) {
  if (!hat_lesbare_endung(pfad)) throw KartenFehler("nicht erlaubt: " + pfad.filename().string());
  auto inhalt = json_dateitext_lesen(pfad);
  if (const auto* text = std::get_if<std::string>(&inhalt)) return erster_json_wert(*text);
  switch (std::get<JsonDateiFehler>(inhalt)) {
    case JsonDateiFehler::fehlt:
    case JsonDateiFehler::keine_datei:
      throw KartenFehler("keine Datei: " + pfad.filename().string());
    case JsonDateiFehler::zu_gross:
      throw KartenFehler("zu groß: " + pfad.filename().string());
    default:
      throw KartenFehler("nicht lesbar: " + pfad.filename().string());
  }
}

}  // namespace fieldreel::card
