/*
 * Carries out a group of renames so that either all steps stand or the done ones are taken back,
 * even across a kill of the process. plan_ausfuehren puts a note on disk first, then renames, then
 * removes the note; this order is what makes a leftover note meaningful. At start-up the folders
 * are searched for such notes, and their steps are undone by the same zuruecknehmen that serves a
 * failed step. What has to be undone is decided by looking at the files, since a note lists the
 * planned steps and not the finished ones.
 */
#include "library/umbenennen_vermerk.hpp"

#include <unistd.h>

#include <atomic>
#include <optional>
#include <string>

#include "common/datei.hpp"
#include "common/json_zugriff.hpp"
#include "common/protokoll.hpp"
#include "common/text.hpp"
#include "platform/datei.hpp"

namespace fieldreel::library {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view VERMERK_FORMAT = "fieldreel-umbenennen";
constexpr int VERMERK_VERSION = 1;
constexpr std::string_view TEIL_ENDUNG = ".teil";

// Turns an errno value into an error_code that compares equal to the matching std::errc
// conditions.
std::error_code als_fehler(int fehlernummer) { return std::error_code(fehlernummer, std::generic_category()); }

std::string neuer_vermerk_name() {
  static std::atomic<unsigned long long> zaehler{0};
  return std::string(VERMERK_PRAEFIX) + std::to_string(::getpid()) + "-" + std::to_string(++zaehler) +
         std::string(VERMERK_ENDUNG);
}

bool existiert(const fs::path& pfad) {
  std::error_code fehler;
  // Asks about the entry itself, so a symbolic link whose target is gone still counts as existing.
  return fs::exists(fs::symlink_status(pfad, fehler));
}

// A step counts as done when its new name exists and its old one does not, or
// both name the same file (a change of letter case on a volume that ignores it,
// where renaming back is harmless).
bool schritt_erledigt(const fs::path& ordner, const std::pair<std::string, std::string>& schritt) {
  const fs::path alt = ordner / schritt.first;
  const fs::path neu = ordner / schritt.second;
  if (!existiert(neu)) return false;
  std::error_code fehler;
  return !existiert(alt) || fs::equivalent(alt, neu, fehler);
}

// Goes through the steps backwards and renames each done one from its new name to its old one.
// With the steps A to B and C to D and a kill after the first, D does not exist, so that step is
// skipped, and B becomes A again. A failure is logged and the loop goes on, so that the remaining
// steps are still taken back.
void zuruecknehmen(const fs::path& ordner, const Umbenennungen& schritte, const Umbenenner& umbenenner,
                   std::string_view bereich) {
  for (auto schritt = schritte.rbegin(); schritt != schritte.rend(); ++schritt) {
    if (!schritt_erledigt(ordner, *schritt)) continue;
    const std::error_code fehler = umbenenner(ordner / schritt->second, ordner / schritt->first);
    if (fehler) {
      protokoll(std::string(bereich) + ": Zuruecknehmen fehlgeschlagen: " + schritt->second + " -> " + schritt->first +
                ": " + utf8_sicher(fehler.message()));
    }
  }
}

// Returns an empty error code only once the note lies complete under its final name; on failure
// the part file is removed again, as far as that works.
std::error_code vermerk_schreiben(const fs::path& vermerk, const Umbenennungen& plan) {
  nlohmann::json schritte = nlohmann::json::array();
  for (const auto& [alt, neu] : plan) schritte.push_back({{"alt", alt}, {"neu", neu}});
  const nlohmann::json inhalt = {{"format", VERMERK_FORMAT}, {"version", VERMERK_VERSION}, {"schritte", schritte}};
  // The part file lies in the same folder as the note, so the rename stays within one file system
  // and swaps the name in a single step.
  const fs::path teil = vermerk.string() + std::string(TEIL_ENDUNG);
  // Names need not be valid UTF-8; they are written back byte for byte.
  const std::string text = inhalt.dump(-1, ' ', false, nlohmann::json::error_handler_t::ignore);
  // A result of 0 means success; other values are error numbers.
  if (const int fehlernummer = datei_synchron_schreiben(teil, text)) {
    std::error_code egal;
    fs::remove(teil, egal);
    return als_fehler(fehlernummer);
  }
  std::error_code fehler;
  fs::rename(teil, vermerk, fehler);
  if (fehler) {
    std::error_code egal;
    fs::remove(teil, egal);
    return fehler;
  }
  // The folder is synced before the caller starts renaming, else a power loss could keep a rename
  // and lose the note that describes it.
  ordner_syncen(vermerk.parent_path());
  return {};
}

// A failure is only logged, because the outcome of the rename itself is already settled when this
// is called.
void vermerk_entfernen(const fs::path& vermerk, std::string_view bereich) {
  std::error_code fehler;
  fs::remove(vermerk, fehler);
  if (fehler) {
    protokoll(std::string(bereich) + ": Umbenennungs-Vermerk nicht entfernt: " + vermerk.filename().string() + ": " +
              utf8_sicher(fehler.message()));
  }
}

// A name in the folder itself: no separator, no NUL, not "." or "..".
bool ist_schlichter_name(const std::string& name) {
  // Names from a note are joined to the folder's path, so a separator or ".." could lead the undo
  // out of that folder. The length 3 is given because the searched set contains a NUL, at which a
  // plain C string would end.
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of(std::string("/\\\0", 3)) == std::string::npos;
}

// The plan of a whole note; nullopt when the note is no note of this format.
std::optional<Umbenennungen> vermerk_lesen(const fs::path& vermerk) {
  std::error_code fehler;
  if (!fs::is_regular_file(fs::symlink_status(vermerk, fehler))) return std::nullopt;
  // The size is tested before reading, so an oversized file never gets into memory.
  const std::uintmax_t groesse_bytes = fs::file_size(vermerk, fehler);
  if (fehler || groesse_bytes > VERMERK_MAX_BYTES) return std::nullopt;
  const std::optional<std::string> text = datei_lesen(vermerk.string());
  if (!text) return std::nullopt;
  // With false as the last argument, broken text gives a discarded value instead of an exception;
  // the comparison of format and version then has to turn it down.
  const nlohmann::json inhalt = nlohmann::json::parse(*text, nullptr, false);
  if (mitglied(inhalt, "format") != VERMERK_FORMAT || mitglied(inhalt, "version") != VERMERK_VERSION)
    return std::nullopt;
  const nlohmann::json& schritte = mitglied(inhalt, "schritte");
  if (!schritte.is_array()) return std::nullopt;
  Umbenennungen plan;
  for (const nlohmann::json& schritt : schritte) {
    const nlohmann::json& alt = mitglied(schritt, "alt");
    const nlohmann::json& neu = mitglied(schritt, "neu");
    // An unusable pair is left out on its own, and the other pairs of the note are still undone.
    if (!alt.is_string() || !neu.is_string()) continue;
    if (!ist_schlichter_name(alt.get<std::string>()) || !ist_schlichter_name(neu.get<std::string>())) continue;
    plan.emplace_back(alt.get<std::string>(), neu.get<std::string>());
  }
  return plan;
}

std::size_t ordner_aufraeumen(const fs::path& ordner, std::string_view bereich) {
  // The notes are collected before anything is changed, because a directory iterator gives no
  // guarantee about entries that are added or removed while it runs.
  std::vector<fs::path> vermerke;
  std::error_code fehler;
  for (fs::directory_iterator it(ordner, fehler), ende; !fehler && it != ende; it.increment(fehler)) {
    if (ist_umbenennungs_vermerk(it->path().filename().string())) vermerke.push_back(it->path());
  }
  for (const fs::path& vermerk : vermerke) {
    // A part file was never renamed onto its name, so no step ran under it.
    const bool ist_teil = vermerk.filename().string().ends_with(TEIL_ENDUNG);
    // Without a plan, as for a part file or a note that cannot be read, there is nothing to undo
    // and the file is just removed.
    const std::optional<Umbenennungen> plan = ist_teil ? std::nullopt : vermerk_lesen(vermerk);
    if (plan) {
      protokoll(std::string(bereich) + ": unterbrochenes Umbenennen zurueckgenommen: " + vermerk.filename().string());
      zuruecknehmen(ordner, *plan, platform::umbenennen_ohne_ersetzen, bereich);
    }
    vermerk_entfernen(vermerk, bereich);
  }
  // Part files and unreadable notes are counted too.
  return vermerke.size();
}

}  // namespace

bool ist_umbenennungs_vermerk(std::string_view name) {
  if (!name.starts_with(VERMERK_PRAEFIX)) return false;
  // The part ending is cut off first, so ".fieldreel-umbenennen-41-2.json.teil" is tested as
  // ".fieldreel-umbenennen-41-2.json" and both forms match.
  if (name.ends_with(TEIL_ENDUNG)) name.remove_suffix(TEIL_ENDUNG.size());
  return name.ends_with(VERMERK_ENDUNG);
}

std::error_code plan_ausfuehren(const fs::path& ordner, const Umbenennungen& plan, const Umbenenner& umbenenner,
                                std::string_view bereich) {
  const fs::path vermerk = ordner / neuer_vermerk_name();
  // Without a note on disk an interrupted rename could not be undone later, so no step is begun.
  if (const std::error_code fehler = vermerk_schreiben(vermerk, plan)) {
    protokoll(std::string(bereich) + ": Umbenennungs-Vermerk nicht geschrieben: " + utf8_sicher(fehler.message()));
    return fehler;
  }
  // Holds the steps that succeeded, in order; the step that failed is not among them and is not
  // taken back.
  Umbenennungen erledigt;
  for (const auto& schritt : plan) {
    const std::error_code fehler = umbenenner(ordner / schritt.first, ordner / schritt.second);
    if (fehler) {
      protokoll(std::string(bereich) + ": Umbenennen fehlgeschlagen: " + schritt.first + " -> " + schritt.second +
                ": " + utf8_sicher(fehler.message()));
      // Taking back comes before removing the note, so a kill in between still leaves the note for
      // the next start.
      zuruecknehmen(ordner, erledigt, umbenenner, bereich);
      vermerk_entfernen(vermerk, bereich);
      return fehler;
    }
    erledigt.push_back(schritt);
  }
  // The renames reach the disk before the note goes, else a power loss could
  // keep the removal and lose a rename.
  ordner_syncen(ordner);
  vermerk_entfernen(vermerk, bereich);
  return {};
}

std::size_t unterbrochene_umbenennungen_zuruecknehmen(const Orte& orte) {
  std::size_t gefunden = 0;
  // Listing the folders reports through error codes, so this catch mainly concerns fetching the
  // folder paths.
  try {
    gefunden += ordner_aufraeumen(orte.get_videos_dir(), "Videos");
    gefunden += ordner_aufraeumen(orte.get_highlights_dir(), "Highlights");
  } catch (const fs::filesystem_error& fehler) {
    protokoll(std::string("Umbenennungs-Vermerke nicht geprueft: ") + utf8_sicher(fehler.what()));
  }
  return gefunden;
}

}  // namespace fieldreel::library
