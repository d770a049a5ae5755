/*
 * Builds file names for new videos and makes sure that neither the name nor its working name is
 * taken in the target folder. Match names combine the cleaned label with a local time stamp and
 * count upwards on a clash; personal names combine a date from the request with random characters
 * and draw again on a clash. Nothing is reserved on disk, so a name is only free at the moment of
 * the check.
 */
#include "render/ergebnis_name.hpp"

#include <cstdio>
#include <random>
#include <system_error>

#include "common/dateinamen.hpp"
#include "common/text.hpp"
#include "common/zeit.hpp"

namespace fieldreel::render {

namespace fs = std::filesystem;

namespace {

// Explicit ASCII ranges keep the result independent of the locale; the bytes of a UTF-8 umlaut
// fall outside them.
bool ist_namenszeichen(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

// The working name is checked as well because a render in progress exists only under that name
// until it is renamed.
bool vergeben(const fs::path& ordner, const std::string& name) {
  std::error_code fehler;
  return fs::exists(ordner / name, fehler) || fs::exists(ordner / arbeitsname(name), fehler);
}

// localtime_r writes into our own struct, whereas localtime shares one static buffer between
// threads.
std::tm lokal(std::time_t zeit) {
  std::tm teile{};
  localtime_r(&zeit, &teile);
  return teile;
}

// The first ten characters as YYYY-MM-DD when they form a real calendar date.
std::string iso_datum(const nlohmann::json& wert) {
  if (!wert.is_string()) return {};
  const std::string text = wert.get<std::string>();
  // The length test must come first, as it makes the fixed positions below valid. Text after the
  // tenth character is ignored: "2024-05-12T18:00" gives "2024-05-12".
  if (text.size() < 10 || text[4] != '-' || text[7] != '-') return {};
  for (int i : {0, 1, 2, 3, 5, 6, 8, 9}) {
    if (!ist_ziffer(text[static_cast<std::size_t>(i)])) return {};
  }
  // These positions are known to be digits, so stoi cannot throw. The calendar check then rejects
  // dates such as 2024-02-30.
  const int jahr = std::stoi(text.substr(0, 4));
  const int monat = std::stoi(text.substr(5, 2));
  const int tag = std::stoi(text.substr(8, 2));
  if (jahr < 1 || monat < 1 || monat > 12 || tag < 1 || tag > tage_im_monat(jahr, monat)) return {};
  return text.substr(0, 10);
}

}  // namespace

// For example "FC Köln - U15" becomes "FC_K_ln_-_U15": the two bytes of "ö" form one run and give
// a single "_".
std::string label_fuer_namen(std::string_view label) {
  std::string text;
  bool in_lauf = false;
  for (const char c : label) {
    if (ist_namenszeichen(c)) {
      text += c;
      in_lauf = false;
    } else if (!in_lauf) {
      text += '_';
      in_lauf = true;
    }
  }
  const auto anfang = text.find_first_not_of('_');
  if (anfang == std::string::npos) return "Match";
  const auto ende = text.find_last_not_of('_');
  return text.substr(anfang, ende - anfang + 1);
}

std::string arbeitsname(const std::string& name) { return std::string(RENDER_ARBEITS_PRAEFIX) + name; }

std::string _ergebnis_name(std::string_view label, const fs::path& ordner, std::time_t jetzt) {
  const std::tm t = lokal(jetzt);
  char stempel[64];
  std::snprintf(stempel, sizeof stempel, "%04d%02d%02d_%02d%02d%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
                t.tm_hour, t.tm_min, t.tm_sec);
  const std::string stamm = "Highlights_" + label_fuer_namen(label) + "_" + stempel;
  std::string name = stamm + ".mp4";
  // Counting starts at 2 because the name without a suffix is the first; the loop ends at the
  // first free number.
  for (int zaehler = 2; vergeben(ordner, name); ++zaehler) name = stamm + "_" + std::to_string(zaehler) + ".mp4";
  return name;
}

unsigned starker_zufall(unsigned grenze) {
  // libstdc++ reads the kernel's random source (getrandom or /dev/urandom) here.
  static thread_local std::random_device quelle;
  // The bounds are inclusive, so 32 draws 0 to 31; grenze must be at least 1, since 0 - 1 would
  // wrap to the largest unsigned value.
  std::uniform_int_distribution<unsigned> verteilung(0, grenze - 1);
  return verteilung(quelle);
}

std::string persoenlich_name(const nlohmann::json& anfrage, const fs::path& ordner, std::time_t jetzt,
                             const Zufall& zufall) {
  std::string datum;
  if (anfrage.is_object()) {
    if (anfrage.contains("datum")) datum = iso_datum(anfrage["datum"]);
    const auto spiele = anfrage.find("spiele");
    // front() needs a non-empty array and [] on const JSON needs an existing key, so the order of
    // these tests matters.
    if (datum.empty() && spiele != anfrage.end() && spiele->is_array() && !spiele->empty() &&
        spiele->front().is_object() && spiele->front().contains("datum")) {
      datum = iso_datum(spiele->front()["datum"]);
    }
  }
  if (datum.empty()) {
    const std::tm t = lokal(jetzt);
    char text[48];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday);
    datum = text;
  }
  std::string name;
  // A supplied zufall must stay below its argument, as it indexes the table unchecked, and must
  // vary, or a taken name would be drawn forever. The 32 characters allow 32^4 = 1,048,576 endings
  // per date.
  do {
    std::string zeichen;
    for (int i = 0; i < 4; ++i) {
      zeichen += PERSOENLICH_ZEICHEN[zufall(static_cast<unsigned>(PERSOENLICH_ZEICHEN.size()))];
    }
    name = "Persoenlich_" + datum + "_" + zeichen + ".mp4";
  } while (vergeben(ordner, name));
  return name;
}

}  // namespace fieldreel::render
