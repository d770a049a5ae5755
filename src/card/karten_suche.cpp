/*
 * Walks the given roots in their order, tests each root and then its direct subfolders with
 * ist_karte, and collects matching paths without duplicates until KARTEN_MAX is reached.
 * finde_karten_hier supplies the roots from the platform's drive list.
 */
#include "card/karten_suche.hpp"

#include <algorithm>
#include <utility>

#include "card/karten_layout.hpp"
#include "common/text.hpp"
#include "platform/laufwerke.hpp"

namespace fieldreel::card {

namespace fs = std::filesystem;

// Both levels of the data folder are checked separately, so a link at either one does not count.
// Otherwise the day folders are searched, and the first recording found settles it.
bool ist_karte(const fs::path& ordner) {
  const fs::path daten = ordner / KARTEN_DATEN_ORDNER;
  if (ist_echter_ordner(daten) && ist_echter_ordner(daten / KARTEN_SPIELE_ORDNER)) return true;
  for (const std::string& tag : eintraege(ordner, Eintragsart::ordner)) {
    if (!ist_tag_ordner_name(tag)) continue;
    const auto dateien = eintraege(ordner / tag, Eintragsart::datei);
    if (std::any_of(dateien.begin(), dateien.end(), [](const std::string& name) { return ist_kamera_aufnahme_name(name); })) {
      return true;
    }
  }
  return false;
}

std::vector<std::string> finde_karten(const std::vector<fs::path>& laufwerke) {
  std::vector<std::string> karten;
  // The same folder can turn up twice, for example when an extra root is itself a subfolder of
  // another root. Paths are compared as text.
  auto aufnehmen = [&](const fs::path& ordner) {
    std::string text = ordner.generic_string();
    if (std::find(karten.begin(), karten.end(), text) == karten.end()) karten.push_back(std::move(text));
  };
  for (const fs::path& laufwerk : laufwerke) {
    if (karten.size() >= KARTEN_MAX) break;
    if (ist_karte(laufwerk)) aufnehmen(laufwerk);
    std::vector<std::pair<std::string, std::string>> ordner;  // (lower-cased name, name)
    for (std::string& name : eintraege(laufwerk, Eintragsart::ordner)) {
      if (name.front() == '$' || name.front() == '.') continue;
      // klein has finished before emplace_back moves the name, so both halves of the pair are
      // filled.
      ordner.emplace_back(klein(name), std::move(name));
    }
    // Names equal in lower case are ordered by their real spelling, so "Karte" comes before
    // "karte".
    std::sort(ordner.begin(), ordner.end());
    for (const auto& [klein_name, name] : ordner) {
      if (karten.size() >= KARTEN_MAX) break;
      if (ist_karte(laufwerk / name)) aufnehmen(laufwerk / name);
    }
  }
  if (karten.size() > KARTEN_MAX) karten.resize(KARTEN_MAX);
  return karten;
}

std::vector<std::string> finde_karten_hier(const std::vector<fs::path>& zusatz_wurzeln) {
  return finde_karten(platform::bereite_laufwerke(zusatz_wurzeln));
}

}  // namespace fieldreel::card
