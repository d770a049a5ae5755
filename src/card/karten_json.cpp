#include "card/karten_json.hpp"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>
#include <system_error>

#include "common/text.hpp"

namespace fieldreel {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view ERSATZZEICHEN = "\xEF\xBF\xBD";
constexpr std::string_view BOM = "\xEF\xBB\xBF";
constexpr std::string_view LEERRAUM = " \t\r\n\f\v";

bool ist_folgebyte(unsigned char byte, unsigned char von = 0x80, unsigned char bis = 0xBF) {
  return byte >= von && byte <= bis;
}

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
    return name.size() > endung.size() && name.compare(name.size() - endung.size(), endung.size(), endung) == 0;
  });
}

}  // namespace

std::string utf8_ersetzen(std::string_view bytes) {
  std::string ergebnis;
  ergebnis.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    const auto erstes = static_cast<unsigned char>(bytes[i]);
    if (erstes < 0x80) {
      ergebnis.push_back(bytes[i]);
      ++i;
      continue;
    }
    std::size_t laenge = 0;
    unsigned char zweites_von = 0x80;
    unsigned char zweites_bis = 0xBF;
    if (erstes >= 0xC2 && erstes <= 0xDF) {
      laenge = 2;
    } else if (erstes >= 0xE0 && erstes <= 0xEF) {
      laenge = 3;
      if (erstes == 0xE0) zweites_von = 0xA0;
      if (erstes == 0xED) zweites_bis = 0x9F;
    } else if (erstes >= 0xF0 && erstes <= 0xF4) {
      laenge = 4;
      if (erstes == 0xF0) zweites_von = 0x90;
      if (erstes == 0xF4) zweites_bis = 0x8F;
    }
    if (laenge == 0) {
      ergebnis += ERSATZZEICHEN;
      ++i;
      continue;
    }
    // The longest well-formed beginning of the sequence; a break replaces exactly
    // that beginning, and the byte that broke it is looked at afresh.
    std::size_t gut = 1;
    while (gut < laenge && i + gut < bytes.size()) {
      const auto byte = static_cast<unsigned char>(bytes[i + gut]);
      const bool passt = gut == 1 ? ist_folgebyte(byte, zweites_von, zweites_bis) : ist_folgebyte(byte);
      if (!passt) break;
      ++gut;
    }
    if (gut == laenge) {
      ergebnis.append(bytes.substr(i, laenge));
    } else {
      ergebnis += ERSATZZEICHEN;
    }
    i += gut;
  }
  return ergebnis;
}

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

}  // namespace fieldreel
