#pragma once
// The web view's profile folder: where the page's local storage, IndexedDB,
// cookies and caches persist (Programmdaten/Profil in the data root, with the
// subfolders Daten and Zwischenspeicher that WebKit is given).
//
// Earlier versions gave WebKit no folders, so it kept its data in its own
// default location ($XDG_DATA_HOME/fieldreel, caches in
// $XDG_CACHE_HOME/fieldreel). At start-up that old data is copied once into
// Profil/Daten, before the window opens; the old folder is never changed.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace fieldreel {
class Orte;
}

namespace fieldreel::shell {

// Copies one file with its content, permissions and time stamps; throws
// std::exception (its text names the cause) when it fails.
using Dateikopie = std::function<void(const std::filesystem::path& von, const std::filesystem::path& nach)>;
void datei_kopieren(const std::filesystem::path& von, const std::filesystem::path& nach);

// What a copy of the old profile did.
struct Kopierergebnis {
  std::uint64_t dateien = 0;
  std::uint64_t bytes = 0;
  std::uint64_t ausgelassen = 0;             // left-out folders, files and links
  std::vector<std::string> unwichtige_fehler;  // relative paths of other files not copied
};

// A copy that failed on an important entry ("localstorage",
// "databases/indexeddb", "storage", "cookies.sqlite" with its -wal/-shm
// files): text = relative path + ": " + cause.
class ProfilFehler : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// WebKit's own default location of this program's data: $XDG_DATA_HOME/fieldreel
// (the data) and $XDG_CACHE_HOME/fieldreel (the caches).
std::filesystem::path alter_datenort();
std::filesystem::path alter_zwischenspeicherort();

// Walks `quelle` without following links and copies it into `ziel` (created,
// empty folders too). Skips cache folders, lock files and links (counted).
// Throws ProfilFehler when an important file cannot be copied; other failures
// are listed in the result.
Kopierergebnis profil_kopieren(const std::filesystem::path& quelle, const std::filesystem::path& ziel,
                               const Dateikopie& kopieren = datei_kopieren);

// Creates the profile folder and checks that Daten and Zwischenspeicher in it
// can be created and written; takes the old data over once from `alter_ort`
// (copied into Daten.umzug, then one rename to Daten). Returns the profile
// folder, or none (logged: "... nicht beschreibbar - bleibe beim alten Ort",
// "Profil-Umzug FEHLGESCHLAGEN (...)", "Profil: Fehler ...") when the window
// must stay on the old location. Never throws.
std::optional<std::filesystem::path> profil_einrichten(const Orte& orte, const std::filesystem::path& alter_ort,
                                                       const Dateikopie& kopieren = datei_kopieren);

}  // namespace fieldreel::shell
