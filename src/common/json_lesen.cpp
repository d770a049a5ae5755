#include "common/json_lesen.hpp"

#include <cerrno>
#include <sstream>
#include <string>

#include "common/datei.hpp"

namespace fieldreel {

namespace {

// Whether the first value of the text nests deeper than the limit. Counts the
// brackets outside strings and stops where the first value ends, so a rest the
// parser will ignore cannot refuse a file. Text that is no JSON is left to the
// parser to refuse.
bool zu_tief(std::string_view text) {
  int tiefe = 0;
  bool in_text = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char zeichen = text[i];
    if (in_text) {
      if (zeichen == '\\') {
        ++i;
      } else if (zeichen == '"') {
        in_text = false;
      }
      continue;
    }
    if (zeichen == '"') {
      in_text = true;
    } else if (zeichen == '[' || zeichen == '{') {
      if (++tiefe > JSON_TIEFE_GRENZE) return true;
    } else if (zeichen == ']' || zeichen == '}') {
      if (--tiefe <= 0) return false;
    }
  }
  return false;
}

}  // namespace

nlohmann::json json_aus_koerper(std::string_view text) {
  if (zu_tief(text)) return nlohmann::json(nlohmann::json::value_t::discarded);
  return nlohmann::json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
}

JsonDateiErgebnis json_aus_dateitext(std::string_view text, JsonRest rest) {
  if (zu_tief(text)) return JsonDateiFehler::zu_tief;
  if (rest == JsonRest::verboten) {
    nlohmann::json wert = nlohmann::json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
    if (wert.is_discarded()) return JsonDateiFehler::kein_json;
    return wert;
  }
  // Reading from a stream takes the first complete value and leaves the rest;
  // the iterator form of parse insists on the end of the text.
  std::istringstream strom{std::string(text)};
  nlohmann::json wert;
  try {
    strom >> wert;
  } catch (const nlohmann::json::exception&) {
    return JsonDateiFehler::kein_json;
  }
  return wert;
}

std::variant<std::string, JsonDateiFehler> json_dateitext_lesen(const std::filesystem::path& pfad) {
  // Not following a link at the path itself and checking the open descriptor
  // leave no moment in which the path could be swapped for a link or a FIFO
  // between check and read.
  std::string inhalt;
  switch (begrenzt_lesen(pfad, JSON_DATEI_GRENZE_BYTES, inhalt, Verweis::ablehnen)) {
    case 0: return inhalt;
    case ENOENT:
    case ENOTDIR: return JsonDateiFehler::fehlt;
    case ELOOP:
    case EISDIR:
    case EINVAL: return JsonDateiFehler::keine_datei;
    case EFBIG: return JsonDateiFehler::zu_gross;
    default: return JsonDateiFehler::nicht_lesbar;
  }
}

JsonDateiErgebnis json_aus_datei(const std::filesystem::path& pfad, JsonRest rest) {
  auto text = json_dateitext_lesen(pfad);
  if (const auto* fehler = std::get_if<JsonDateiFehler>(&text)) return *fehler;
  return json_aus_dateitext(std::get<std::string>(text), rest);
}

}  // namespace fieldreel
