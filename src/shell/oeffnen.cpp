/*
 * Hands a target to xdg-open as a detached process and logs the outcome; the form variant first
 * resolves and checks the path.
 */
#include "shell/oeffnen.hpp"

#include <system_error>

#include "common/protokoll.hpp"
#include "common/text.hpp"
#include "platform/losgeloest.hpp"

namespace fieldreel::shell {

bool mit_standardprogramm_oeffnen(const std::string& ziel) {
  if (ziel.empty() || ziel.front() == '-') {
    protokoll("Nicht geoeffnet: " + ziel + ": kein Ziel");
    return false;
  }
  // The optional carries the reason for a failure; an empty one means the start succeeded.
  if (const auto fehler = platform::losgeloest_starten({"xdg-open", ziel})) {
    protokoll("Nicht geoeffnet: " + ziel + ": " + *fehler);
    return false;
  }
  protokoll("Geoeffnet: " + ziel);
  return true;
}

bool vordruck_oeffnen(const std::optional<std::filesystem::path>& formular, const std::filesystem::path& vordrucke) {
  namespace fs = std::filesystem;
  if (!formular) return false;
  std::error_code fehler;
  // Folder and form are both resolved before they are compared: a link in the folder that leads to
  // /tmp/x.html has the parent /tmp and is refused, as is a form in a subfolder.
  const fs::path ordner = fs::canonical(vordrucke, fehler);
  if (fehler) {
    protokoll("Vordruck nicht geoeffnet: " + vordrucke.string() + ": " + fehler.message());
    return false;
  }
  const fs::path datei = fs::canonical(*formular, fehler);
  if (fehler) {
    protokoll("Vordruck nicht geoeffnet: " + formular->string() + ": " + fehler.message());
    return false;
  }
  if (datei.parent_path() != ordner || !endet_ohne_gross_klein(datei.filename().string(), ".html") ||
      !fs::is_regular_file(datei, fehler)) {
    protokoll("Vordruck nicht geoeffnet: Pfad ausserhalb von Vordrucke");
    return false;
  }
  // Opens the resolved path that was checked, not the one passed in.
  if (const auto grund = platform::losgeloest_starten({"xdg-open", datei.string()})) {
    protokoll("Vordruck nicht geoeffnet: " + *grund);
    return false;
  }
  protokoll("Geoeffnet: " + datei.string());
  return true;
}

}  // namespace fieldreel::shell
