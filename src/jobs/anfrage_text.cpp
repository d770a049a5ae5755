#include "jobs/anfrage_text.hpp"

#include "common/text.hpp"

namespace fieldreel::jobs {

using nlohmann::json;

bool ist_vorhanden(const json& objekt, std::string_view schluessel) { return !mitglied(objekt, schluessel).is_null(); }

namespace {

// The length in bytes of a white-space character at the start of text, or 0.
std::size_t leerraum_am_anfang(std::string_view text) {
  if (text.empty()) return 0;
  const Codepunkt punkt = lies_codepunkt(text, 0);
  return punkt.laenge != 0 && ist_unicode_leerraum(punkt.wert) ? punkt.laenge : 0;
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
