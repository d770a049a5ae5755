#include "common/json_lesen.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <sstream>
#include <string>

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
  // O_NOFOLLOW and the check on the open descriptor leave no moment in which
  // the path could be swapped for a link or a FIFO between check and read;
  // O_NONBLOCK keeps the open of a FIFO from waiting for a writer.
  const int fd = ::open(pfad.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) {
    if (errno == ENOENT || errno == ENOTDIR) return JsonDateiFehler::fehlt;
    if (errno == ELOOP) return JsonDateiFehler::keine_datei;
    return JsonDateiFehler::nicht_lesbar;
  }
  struct stat stand {};
  if (::fstat(fd, &stand) != 0) {
    ::close(fd);
    return JsonDateiFehler::nicht_lesbar;
  }
  if (!S_ISREG(stand.st_mode)) {
    ::close(fd);
    return JsonDateiFehler::keine_datei;
  }
  if (static_cast<std::uintmax_t>(stand.st_size) > JSON_DATEI_GRENZE_BYTES) {
    ::close(fd);
    return JsonDateiFehler::zu_gross;
  }
  std::string inhalt;
  char puffer[16384];
  for (;;) {
    const ssize_t gelesen = ::read(fd, puffer, sizeof puffer);
    if (gelesen < 0 && errno == EINTR) continue;
    if (gelesen < 0) {
      ::close(fd);
      return JsonDateiFehler::nicht_lesbar;
    }
    if (gelesen == 0) break;
    if (inhalt.size() + static_cast<std::size_t>(gelesen) > JSON_DATEI_GRENZE_BYTES) {
      ::close(fd);
      return JsonDateiFehler::zu_gross;
    }
    inhalt.append(puffer, static_cast<std::size_t>(gelesen));
  }
  ::close(fd);
  return inhalt;
}

JsonDateiErgebnis json_aus_datei(const std::filesystem::path& pfad, JsonRest rest) {
  auto text = json_dateitext_lesen(pfad);
  if (const auto* fehler = std::get_if<JsonDateiFehler>(&text)) return *fehler;
  return json_aus_dateitext(std::get<std::string>(text), rest);
}

}  // namespace fieldreel
