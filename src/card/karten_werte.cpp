/*
 * Converts loosely typed card values into checked ones and answers nullopt, or skips the mark,
 * when a value does not fit. Times from JSON and from file names both end in karten_zeit_text, so
 * they share one range check and one output form. Marks pass from marken_aus_json through zahl to
 * marken_verdichten, which sorts and thins them.
 */
#include "card/karten_werte.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "common/text.hpp"

namespace fieldreel::card {

namespace {

// Reads min_stellen..max_stellen digits at pos; false when there are fewer.
bool ziffern_lesen(std::string_view text, std::size_t& pos, std::size_t min_stellen, std::size_t max_stellen,
                   int& wert) {
  // pos stays behind the digits read even when the result is false; the caller then gives up the
  // whole text. The callers ask for at most 4 digits, so wert cannot overflow.
  std::size_t stellen = 0;
  wert = 0;
  while (stellen < max_stellen && pos < text.size() && ist_ziffer(text[pos])) {
    wert = wert * 10 + (text[pos] - '0');
    ++pos;
    ++stellen;
  }
  return stellen >= min_stellen;
}

// erlaubt is a set of characters, one of which must stand at pos; pos moves on a match alone.
bool zeichen_lesen(std::string_view text, std::size_t& pos, std::string_view erlaubt) {
  if (pos >= text.size() || erlaubt.find(text[pos]) == std::string_view::npos) return false;
  ++pos;
  return true;
}

// Up to two "=" are taken off the end and the rest must be Base64 characters, so a third "=" or a
// line break fails.
bool ist_base64(std::string_view text) {
  std::size_t ende = text.size();
  std::size_t gleich = 0;
  while (ende > 0 && text[ende - 1] == '=' && gleich < 2) {
    --ende;
    ++gleich;
  }
  return std::all_of(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(ende), [](char zeichen) {
    return ist_ziffer(zeichen) || (zeichen >= 'A' && zeichen <= 'Z') || (zeichen >= 'a' && zeichen <= 'z') ||
           zeichen == '+' || zeichen == '/';
  });
}

}  // namespace

std::optional<std::string> karten_zeit_text(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size() && std::string_view(" \t\r\n\f\v").find(text[pos]) != std::string_view::npos) ++pos;
  int jahr = 0, monat = 0, tag = 0, stunde = 0, minute = 0, sekunde = 0;
  // Each step continues at the pos the last one left, and the chain stops at the first mismatch.
  // "2024-5-3 9:07:05.12" is read up to the 5 and becomes "2024-05-03T09:07:05".
  const bool gelesen = ziffern_lesen(text, pos, 4, 4, jahr) && zeichen_lesen(text, pos, "-") &&
                       ziffern_lesen(text, pos, 1, 2, monat) && zeichen_lesen(text, pos, "-") &&
                       ziffern_lesen(text, pos, 1, 2, tag) && zeichen_lesen(text, pos, " T") &&
                       ziffern_lesen(text, pos, 1, 2, stunde) && zeichen_lesen(text, pos, ":") &&
                       ziffern_lesen(text, pos, 1, 2, minute) && zeichen_lesen(text, pos, ":") &&
                       ziffern_lesen(text, pos, 1, 2, sekunde);
  if (!gelesen) return std::nullopt;
  // Second 60 is let through for leap seconds.
  if (monat < 1 || monat > 12 || tag < 1 || tag > 31 || stunde > 23 || minute > 59 || sekunde > 60) {
    return std::nullopt;
  }
  char puffer[32];
  std::snprintf(puffer, sizeof puffer, "%04d-%02d-%02dT%02d:%02d:%02d", jahr, monat, tag, stunde, minute, sekunde);
  return std::string(puffer);
}

std::optional<std::string> karten_zeit(const nlohmann::json& wert) {
  if (!wert.is_string()) return std::nullopt;
  return karten_zeit_text(wert.get_ref<const std::string&>());
}

std::optional<std::string> zeit_aus_name(std::string_view name) {
  // VID_YYYYMMDD_HHMMSS
  constexpr std::size_t LAENGE = 19;
  // The length is tested first because the fixed positions below rely on it: 4 for the prefix, 8
  // for the date, 1 for "_" and 6 for the time.
  if (name.size() < LAENGE || klein(name.substr(0, 4)) != "vid_" || name[12] != '_') return std::nullopt;
  const std::string_view datum = name.substr(4, 8);
  const std::string_view uhrzeit = name.substr(13, 6);
  if (!std::all_of(datum.begin(), datum.end(), ist_ziffer) || !std::all_of(uhrzeit.begin(), uhrzeit.end(), ist_ziffer)) {
    return std::nullopt;
  }
  // Rebuilds the form karten_zeit_text reads, which then checks the ranges:
  // "VID_20240503_090705.mp4" gives "2024-05-03 09:07:05", while month 13 is refused there.
  std::string text;
  text.append(datum.substr(0, 4)).append("-").append(datum.substr(4, 2)).append("-").append(datum.substr(6, 2));
  text.append(" ").append(uhrzeit.substr(0, 2)).append(":").append(uhrzeit.substr(2, 2)).append(":");
  text.append(uhrzeit.substr(4, 2));
  return karten_zeit_text(text);
}

std::optional<std::string> wappen_url(const nlohmann::json& wert) {
  if (!wert.is_string()) return std::nullopt;
  const std::string& text = wert.get_ref<const std::string&>();
  // The cheap size test comes before the scan, so an oversized text is not walked through.
  if (text.empty() || text.size() > WAPPEN_MAX_ZEICHEN || !ist_base64(text)) return std::nullopt;
  if (text.rfind("/9j/", 0) == 0) return "data:image/jpeg;base64," + text;
  if (text.rfind("iVBOR", 0) == 0) return "data:image/png;base64," + text;
  return std::nullopt;
}

std::optional<std::uint64_t> ganze_zahl(const nlohmann::json& wert) {
  // Must come first: is_number_integer is also true for unsigned values, and reading one above the
  // signed range as int64 would change it.
  if (wert.is_number_unsigned()) return wert.get<std::uint64_t>();
  if (wert.is_number_integer()) {
    const auto ganz = wert.get<std::int64_t>();
    if (ganz < 0) return std::nullopt;
    return static_cast<std::uint64_t>(ganz);
  }
  if (wert.is_number_float()) {
    const double reell = wert.get<double>();
    // 2^64 is the first double above the range.
    if (!std::isfinite(reell) || reell < 0 || reell != std::floor(reell) || reell >= 18446744073709551616.0) {
      return std::nullopt;
    }
    return static_cast<std::uint64_t>(reell);
  }
  return std::nullopt;
}

std::optional<double> zahl(const nlohmann::json& wert) {
  if (!wert.is_number()) return std::nullopt;
  const double reell = wert.get<double>();
  if (!std::isfinite(reell)) return std::nullopt;
  return reell;
}

// The gap is measured from the last kept time, not from the last one seen: 10, 12, 14 with 3 s
// gives 10 and 14. A gap of exactly abstand_s is kept, and the limit keeps the earliest times.
std::vector<double> marken_verdichten(std::vector<double> zeiten, double abstand_s) {
  std::sort(zeiten.begin(), zeiten.end());
  std::vector<double> behalten;
  for (double zeit : zeiten) {
    if (behalten.size() >= MARKEN_MAX) break;
    if (!behalten.empty() && zeit - behalten.back() < abstand_s) continue;
    behalten.push_back(zeit);
  }
  return behalten;
}

std::vector<double> marken_aus_json(const nlohmann::json& inhalt) {
  std::vector<double> zeiten;
  auto aufnehmen = [&](const nlohmann::json& eintrag) {
    if (!eintrag.is_object()) return;
    // An entry without a type, or whose type is no text, still counts as a mark.
    if (const auto typ = eintrag.find("type"); typ != eintrag.end() && typ->is_string() && *typ == "start") return;
    const auto zeit_feld = eintrag.find("time");
    if (zeit_feld == eintrag.end()) return;
    // zahl lets finite numbers through alone, which the sorting relies on, as NaN has no place in
    // an order.
    const auto zeit = zahl(*zeit_feld);
    if (zeit && *zeit >= 0) zeiten.push_back(*zeit);
  };
  if (inhalt.is_array()) {
    for (const auto& eintrag : inhalt) aufnehmen(eintrag);
  } else {
    // A value that is neither list nor object is turned away inside aufnehmen, so the result is
    // empty.
    aufnehmen(inhalt);
  }
  return marken_verdichten(std::move(zeiten));
}

}  // namespace fieldreel::card
