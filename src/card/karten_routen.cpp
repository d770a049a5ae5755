/*
 * Checks the input of the two card requests, calls the search or the reader and turns exceptions
 * into log lines and answers. The search fails softly, with status 200 and an empty list, while
 * reading tells bad input (400) from a failed read (500). The overload taking Orte finds the video
 * folder first and then uses the other one.
 */
#include "card/karten_routen.hpp"

#include <exception>
#include <system_error>
#include <vector>

#include "card/karten_suche.hpp"
#include "card/xbotgo_karte.hpp"
#include "common/protokoll.hpp"

namespace fieldreel::card {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// A missing setting or one that is no list gives no extra roots, and unusable entries are skipped
// one by one. Relative paths are dropped because they would depend on the working directory.
std::vector<fs::path> wurzeln_aus_einstellungen(const json& einstellungen) {
  std::vector<fs::path> wurzeln;
  const auto liste = einstellungen.find(KARTEN_WURZELN_EINSTELLUNG);
  if (liste == einstellungen.end() || !liste->is_array()) return wurzeln;
  for (const json& eintrag : *liste) {
    if (!eintrag.is_string()) continue;
    const fs::path pfad(eintrag.get<std::string>());
    if (pfad.is_absolute()) wurzeln.push_back(pfad);
  }
  return wurzeln;
}

// A NUL is refused because system calls would stop there and test a shorter path. Unlike the
// checks below a card's root, is_directory follows links, so a link to a folder is accepted.
bool ist_kartenordner_angabe(const json& wurzel) {
  if (!wurzel.is_string()) return false;
  const std::string& text = wurzel.get_ref<const std::string&>();
  if (text.empty() || text.front() != '/' || text.find('\0') != std::string::npos) return false;
  std::error_code fehler;
  return fs::is_directory(fs::path(text), fehler);
}

}  // namespace

HandlerAntwort karte_finden_antwort(Einstellungen& einstellungen) {
  try {
    // Loading the settings sits inside the try as well, so a failure there also ends in the empty
    // list.
    const json gefunden = finde_karten_hier(wurzeln_aus_einstellungen(einstellungen.load_settings()));
    return {200, json{{"wurzeln", gefunden}}};
  } catch (const std::exception& ausnahme) {
    protokoll(std::string("Karte: Suche fehlgeschlagen: ") + ausnahme.what());
    return {200, json{{"wurzeln", json::array()}}};
  }
}

HandlerAntwort karte_lesen_antwort(const json& koerper, const fs::path& videos_dir) {
  if (!koerper.is_object()) return handler_fehler(400, UNGUELTIGES_JSON);
  const auto wurzel = koerper.find("wurzel");
  if (wurzel == koerper.end() || !ist_kartenordner_angabe(*wurzel)) return handler_fehler(400, "Ordner nicht gefunden.");
  try {
    return {200, karte_lesen(wurzel->get<std::string>(), videos_dir)};
  } catch (const std::exception& ausnahme) {
    protokoll(std::string("Karte: nicht lesbar: ") + ausnahme.what());
    return handler_fehler(500, std::string("Karte nicht lesbar: ") + ausnahme.what());
  }
}

HandlerAntwort karte_lesen_antwort(const json& koerper, const Orte& orte) {
  // Stays empty when the folder cannot be had; the card is still read.
  fs::path videos_dir;
  try {
    videos_dir = orte.get_videos_dir();
  } catch (const std::exception& ausnahme) {
    protokoll(std::string("Karte: Videoordner fehlt: ") + ausnahme.what());
  }
  return karte_lesen_antwort(koerper, videos_dir);
}

}  // namespace fieldreel::card
