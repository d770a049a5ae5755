#pragma once
// The web view's profile folder: where the page's local storage, IndexedDB,
// cookies and caches persist (Programmdaten/Profil in the data root).

#include <filesystem>
#include <optional>

namespace fieldreel {
class Orte;
}

namespace fieldreel::shell {

// Creates the profile folder and checks that a file can be written into it.
// Returns the folder, or none when it cannot be created or written (the window
// then uses the web view's own default location). Logs "Profil: <folder>" or
// "Profil: <folder> nicht beschreibbar - bleibe beim alten Ort". Never throws.
// There is no older profile location on this platform, so nothing is migrated.
std::optional<std::filesystem::path> profil_einrichten(const Orte& orte);

}  // namespace fieldreel::shell
