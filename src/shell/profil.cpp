/*
 * Decides at start-up whether the web view can use the new profile folder, and moves the old data
 * there once. An existing Daten entry marks the move as done, so the order of the checks matters:
 * nothing may create Daten before the old location has been looked at. The outcomes are logged,
 * and an empty result keeps the caller on the old location.
 */
#include "shell/profil.hpp"

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <system_error>

#include "common/orte.hpp"
#include "common/protokoll.hpp"

namespace fieldreel::shell {

namespace fs = std::filesystem;

namespace {

// Tests by really writing a file. The process number in the name keeps two running instances from
// removing each other's probe.
bool ist_beschreibbar(const fs::path& ordner) {
  const fs::path probe = ordner / (".schreibprobe-" + std::to_string(::getpid()));
  bool ist_geschrieben = false;
  {
    std::ofstream datei(probe, std::ios::binary | std::ios::trunc);
    datei << "x";
    // A buffered write can fail as late as the flush, so the stream's state is read only after it.
    datei.flush();
    ist_geschrieben = static_cast<bool>(datei);
  }
  std::error_code egal;
  fs::remove(probe, egal);
  return ist_geschrieben;
}

// WebKit keeps nothing, silently, in a folder it cannot write (one left
// owned by root after a start with sudo): both folders it gets are checked.
bool sind_beschreibbar(const fs::path& profil) {
  for (const char* name : {"Daten", "Zwischenspeicher"}) {
    std::error_code fehler;
    fs::create_directories(profil / name, fehler);
    if (fehler || !fs::is_directory(profil / name) || !ist_beschreibbar(profil / name)) return false;
  }
  return true;
}

// Divides by 1024 * 1024: 1572864 bytes give "1.5".
std::string megabytes(std::uint64_t bytes) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", static_cast<double>(bytes) / 1048576.0);
  return text;
}

std::string umzug_text(const Kopierergebnis& ergebnis, const fs::path& alt, const fs::path& neu) {
  std::string text = "Profil-Umzug: " + std::to_string(ergebnis.dateien) + " Dateien (" + megabytes(ergebnis.bytes) +
                     " MB) von " + alt.string() + " nach " + neu.string() + " kopiert, " +
                     std::to_string(ergebnis.ausgelassen) + " Zwischenspeicher ausgelassen";
  if (!ergebnis.unwichtige_fehler.empty()) {
    text += ", " + std::to_string(ergebnis.unwichtige_fehler.size()) + " unwichtige Dateien nicht kopiert (";
    // Names at most the first five paths, although the count before them covers all: seven
    // failures give "7" and five names.
    for (std::size_t i = 0; i < ergebnis.unwichtige_fehler.size() && i < 5; ++i) {
      if (i > 0) text += ", ";
      text += ergebnis.unwichtige_fehler[i];
    }
    text += ")";
  }
  return text + "; das alte Profil bleibt unveraendert";
}

std::optional<fs::path> nicht_beschreibbar(const fs::path& profil) {
  protokoll("Profil: " + profil.string() + " nicht beschreibbar - bleibe beim alten Ort");
  return std::nullopt;
}

}  // namespace

std::optional<fs::path> profil_einrichten(const Orte& orte, const fs::path& alter_ort, const Dateikopie& kopieren) {
  const fs::path ordner = orte.dokumente_fieldreel() / "Programmdaten" / "Profil";
  try {
    fs::path profil;
    try {
      profil = orte.profil_ordner();
    } catch (const std::exception&) {
      return nicht_beschreibbar(ordner);
    }
    // Probes only the profile folder itself. sind_beschreibbar would already create Daten here,
    // and the next check would then take the move as done and leave the old data behind.
    if (!ist_beschreibbar(profil)) return nicht_beschreibbar(profil);
    const fs::path neu = profil / "Daten";
    std::error_code fehler;
    if (fs::exists(fs::symlink_status(neu, fehler))) {
      if (!sind_beschreibbar(profil)) return nicht_beschreibbar(profil);
      protokoll("Profil: " + profil.string());
      return profil;
    }
    // Links are not followed: an old location that is itself a link counts as no old profile.
    if (!fs::is_directory(fs::symlink_status(alter_ort, fehler))) {
      if (!sind_beschreibbar(profil)) return nicht_beschreibbar(profil);
      protokoll("Profil: neu angelegt in " + profil.string() + " (kein altes Profil unter " + alter_ort.string() + ")");
      return profil;
    }

    // A half-finished copy must never look like a finished profile: it grows in
    // the interim folder and becomes Daten by one rename.
    const fs::path zwischen = profil / "Daten.umzug";
    // Clears what an interrupted earlier run may have left, so that old and new files do not mix.
    fs::remove_all(zwischen, fehler);
    Kopierergebnis ergebnis;
    try {
      ergebnis = profil_kopieren(alter_ort, zwischen, kopieren);
      fs::rename(zwischen, neu);
    } catch (const std::exception& umzug_fehler) {
      // Daten does not exist yet at this point, which is why the next start tries the move again.
      fs::remove_all(zwischen, fehler);
      protokoll(std::string("Profil-Umzug FEHLGESCHLAGEN (") + umzug_fehler.what() + ") - bleibe beim alten Ort " +
                alter_ort.string() + ", naechster Versuch beim naechsten Start");
      return std::nullopt;
    }
    protokoll(umzug_text(ergebnis, alter_ort, neu));
    // Daten is in place now; this call also creates Zwischenspeicher. If it fails, the copied data
    // stays, and the next start checks both folders again without copying.
    if (!sind_beschreibbar(profil)) return nicht_beschreibbar(profil);
    return profil;
  } catch (const std::exception& fehler) {
    protokoll(std::string("Profil: Fehler ") + fehler.what() + " - bleibe beim alten Ort");
    return std::nullopt;
  }
}

}  // namespace fieldreel::shell
