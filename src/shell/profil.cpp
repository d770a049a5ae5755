#include "shell/profil.hpp"

#include <unistd.h>

#include <fstream>
#include <system_error>

#include "common/orte.hpp"
#include "common/protokoll.hpp"

namespace fieldreel::shell {

namespace fs = std::filesystem;

namespace {

bool ist_beschreibbar(const fs::path& ordner) {
  const fs::path probe = ordner / (".schreibprobe-" + std::to_string(::getpid()));
  bool ist_geschrieben = false;
  {
    std::ofstream datei(probe, std::ios::binary | std::ios::trunc);
    datei << "x";
    datei.flush();
    ist_geschrieben = static_cast<bool>(datei);
  }
  std::error_code egal;
  fs::remove(probe, egal);
  return ist_geschrieben;
}

}  // namespace

std::optional<fs::path> profil_einrichten(const Orte& orte) {
  const fs::path ordner = orte.dokumente_fieldreel() / "Programmdaten" / "Profil";
  try {
    const fs::path angelegt = orte.profil_ordner();
    if (ist_beschreibbar(angelegt)) {
      protokoll("Profil: " + angelegt.string());
      return angelegt;
    }
  } catch (const std::exception&) {
  }
  protokoll("Profil: " + ordner.string() + " nicht beschreibbar - bleibe beim alten Ort");
  return std::nullopt;
}

}  // namespace fieldreel::shell
