#include "jobs/anfrage_text.hpp"

#include "common/text.hpp"

namespace fieldreel::jobs {

using nlohmann::json;

bool ist_vorhanden(const json& objekt, std::string_view schluessel) { return !mitglied(objekt, schluessel).is_null(); }

namespace {

// The length in bytes of a white-space character at the start of text, or 0.
std::size_t leerraum_am_anfang(std::string_view text) {
  if (text.empty()) return 0;
  const auto b0 = static_cast<unsigned char>(text[0]);
  if (b0 == ' ' || (b0 >= 0x09 && b0 <= 0x0D) || (b0 >= 0x1C && b0 <= 0x1F)) return 1;
  auto ist = [&](std::string_view folge) { return text.substr(0, folge.size()) == folge; };
  // U+0085, U+00A0
  if (ist("\xC2\x85") || ist("\xC2\xA0")) return 2;
  // U+1680, U+2000..U+200A, U+2028, U+2029, U+202F, U+205F, U+3000
  if (ist("\xE1\x9A\x80") || ist("\xE2\x80\xA8") || ist("\xE2\x80\xA9") || ist("\xE2\x80\xAF") ||
      ist("\xE2\x81\x9F") || ist("\xE3\x80\x80"))
    return 3;
  if (text.size() >= 3 && b0 == 0xE2 && static_cast<unsigned char>(text[1]) == 0x80 &&
      static_cast<unsigned char>(text[2]) >= 0x80 && static_cast<unsigned char>(text[2]) <= 0x8A)
    return 3;
  return 0;
}

// The length in bytes of a white-space character at the end of text, or 0.
std::size_t leerraum_am_ende(std::string_view text) {
  for (std::size_t laenge = 1; laenge <= 3 && laenge <= text.size(); ++laenge)
    if (leerraum_am_anfang(text.substr(text.size() - laenge)) == laenge) return laenge;
  return 0;
}

}  // namespace

std::string_view trimmen_unicode(std::string_view text) {
  while (const std::size_t n = leerraum_am_anfang(text)) text.remove_prefix(n);
  while (const std::size_t n = leerraum_am_ende(text)) text.remove_suffix(n);
  return text;
}

bool hat_sichtbares_zeichen(std::string_view text) { return !trimmen_unicode(text).empty(); }

std::size_t zeichen(std::string_view text) { return anzahl_zeichen_utf8(text); }

std::string text_von(const json& wert) {
  if (wert.is_string()) return wert.get<std::string>();
  if (wert.is_null()) return {};
  return wert.dump(-1, ' ', false, json::error_handler_t::replace);
}

}  // namespace fieldreel::jobs
