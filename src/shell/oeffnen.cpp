#include "shell/oeffnen.hpp"

#include "common/protokoll.hpp"
#include "platform/losgeloest.hpp"

namespace fieldreel::shell {

bool mit_standardprogramm_oeffnen(const std::string& ziel) {
  if (ziel.empty() || ziel.front() == '-') {
    protokoll("Nicht geoeffnet: " + ziel + ": kein Ziel");
    return false;
  }
  if (const auto fehler = platform::losgeloest_starten({"xdg-open", ziel})) {
    protokoll("Nicht geoeffnet: " + ziel + ": " + *fehler);
    return false;
  }
  protokoll("Geoeffnet: " + ziel);
  return true;
}

}  // namespace fieldreel::shell
