#pragma once
// What the acceptance tests of deleting share: the delete requests as the page
// sends them, and a look into the desktop's trash of the test's home.

#include <set>
#include <string>

#include <nlohmann/json.hpp>

#include "abnahme_suite.hpp"
#include "testumgebung.hpp"

namespace fieldreel::test {

inline constexpr const char* VIDEOS_LOESCHEN = "/api/videos/delete";
inline constexpr const char* HIGHLIGHTS_LOESCHEN = "/api/highlights/delete";
inline constexpr const char* IN_BENUTZUNG =
    "Die Datei wird gerade verwendet. Wiedergabe beenden (auch im 2. Fenster) und erneut versuchen.";

// POST of {file, endgueltig} to a delete route; endgueltig null is left out.
inline Antwort loeschen(std::uint16_t port, const char* route, const std::string& file,
                        const nlohmann::json& endgueltig = nullptr) {
  nlohmann::json koerper{{"file", file}};
  if (!endgueltig.is_null()) koerper["endgueltig"] = endgueltig;
  return post_json(port, route, koerper.dump());
}

// The names in the trash's files/ folder.
inline std::set<std::string> im_papierkorb(const Orte& orte) {
  return ordner_inhalt(orte.papierkorb_ordner() / "files");
}

}  // namespace fieldreel::test
