/*
 * Keeps one JSON object on disk and serialises access to it with einstellungen_lock_. Loading
 * passes from roh_lesen to laden_, which parses the text and fills in a default; saving passes
 * through speichern_, which writes a temporary file, moves it over the target with umbenennen_ and
 * syncs the folder. Both private steps throw on file errors: load_settings and save_settings
 * absorb these, while einstellungen_aendern lets them reach its caller.
 */
#include "common/einstellungen.hpp"

#include "common/datei.hpp"
#include "common/json_lesen.hpp"
#include "common/text.hpp"

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <optional>
#include <thread>

namespace fieldreel {

namespace fs = std::filesystem;

namespace {

int umbenennen_rename(const fs::path& von, const fs::path& nach) {
  return ::rename(von.c_str(), nach.c_str()) == 0 ? 0 : errno;
}

// Whether a refused rename may be a target that someone holds for a moment.
bool ist_voruebergehend(int fehler_nummer) {
  return fehler_nummer == EACCES || fehler_nummer == EPERM || fehler_nummer == EBUSY ||
         fehler_nummer == ETXTBSY;
}

// The file's bytes; nullopt when it does not exist; errno as EinstellungenFehler
// otherwise (also for anything but a regular file of bounded size).
std::optional<std::string> roh_lesen(const fs::path& pfad) {
  std::string inhalt;
  const int fehler_nummer = begrenzt_lesen(pfad, EINSTELLUNGEN_HOECHSTENS_BYTES, inhalt);
  if (fehler_nummer == ENOENT) return std::nullopt;
  if (fehler_nummer != 0) throw EinstellungenFehler("Die Einstellungen können nicht gelesen werden.", fehler_nummer);
  return inhalt;
}

// Removes the temporary file on every way out of a save.
struct TeilDateiEntferner {
  const fs::path& pfad;
  ~TeilDateiEntferner() { ::unlink(pfad.c_str()); }
};

}  // namespace

Einstellungen::Einstellungen(fs::path pfad, Umbenennen umbenennen)
    : pfad_(std::move(pfad)), umbenennen_(umbenennen ? std::move(umbenennen) : Umbenennen(umbenennen_rename)) {}

// Picks the process id out of each matching name: "einstellungen.json.123.neu" gives "123". The
// lock stays held while lebt is asked. A folder that cannot be opened gives an empty iteration and
// so 0.
std::size_t Einstellungen::teildateien_entfernen(const std::function<bool(pid_t pid)>& lebt) {
  std::lock_guard sperre(einstellungen_lock_);
  const std::string stamm = pfad_.filename().string() + ".";
  std::size_t entfernt = 0;
  try {
    std::error_code fehler;
    for (const fs::directory_entry& eintrag : fs::directory_iterator(pfad_.parent_path(), fehler)) {
      const std::string name = eintrag.path().filename().string();
      if (!name.starts_with(stamm) || !name.ends_with(".neu")) continue;
      const std::string_view mitte = std::string_view(name).substr(stamm.size(), name.size() - stamm.size() - 4);
      const auto pid = lies_u64(mitte);
      // The upper bound is the largest signed 32-bit value, so the casts to pid_t below cannot
      // turn negative.
      if (!pid || *pid == 0 || *pid > 0x7fffffff) continue;
      // This process's own number is skipped without asking lebt; its next save truncates a file
      // of that name anyway.
      if (static_cast<pid_t>(*pid) == ::getpid() || lebt(static_cast<pid_t>(*pid))) continue;
      std::error_code einzeln;
      if (eintrag.is_regular_file(einzeln) && fs::remove(eintrag.path(), einzeln)) ++entfernt;
    }
  } catch (...) {
    // A clean-up never fails the start; what was removed so far stays counted.
  }
  return entfernt;
}

nlohmann::json Einstellungen::laden_() {
  nlohmann::json daten = nlohmann::json::object();
  // A missing file and unusable content both leave the empty object, but a read error throws from
  // here, which stops einstellungen_aendern before it writes.
  if (auto inhalt = roh_lesen(pfad_)) {
    auto gelesen = json_aus_dateitext(*inhalt);
    if (auto* wert = std::get_if<nlohmann::json>(&gelesen); wert != nullptr && wert->is_object()) {
      daten = std::move(*wert);
    }
  }
  if (!daten.contains("autoUpdate")) daten["autoUpdate"] = true;
  return daten;
}

nlohmann::json Einstellungen::load_settings() {
  std::lock_guard sperre(einstellungen_lock_);
  try {
    return laden_();
  } catch (...) {
    return nlohmann::json{{"autoUpdate", true}};
  }
}

void Einstellungen::save_settings(const nlohmann::json& daten) {
  std::lock_guard sperre(einstellungen_lock_);
  try {
    speichern_(daten);
  } catch (...) {
    // Saving never fails for its callers.
  }
}

void Einstellungen::speichern_(const nlohmann::json& daten) {
  // With the replace handler, invalid UTF-8 in a value becomes the replacement character; the
  // default handler would throw and nothing would be saved.
  const std::string text = daten.dump(2, ' ', /*ensure_ascii=*/false, nlohmann::json::error_handler_t::replace);
  const fs::path ordner = pfad_.parent_path();
  std::error_code ordner_fehler;
  // The error is not looked at, since a folder that is still missing makes the write below fail
  // with its own errno.
  if (!ordner.empty()) fs::create_directories(ordner, ordner_fehler);

  // The process id keeps two processes from writing into the same temporary. Staying in the
  // target's folder keeps the rename within one directory.
  const fs::path teil = fs::path(pfad_.string() + "." + std::to_string(::getpid()) + ".neu");
  // Declared before the write so that a half-written file goes too when the write throws. After a
  // successful rename the name is gone and the unlink does nothing.
  TeilDateiEntferner entferner{teil};
  if (const int fehler_nummer = datei_synchron_schreiben(teil, text); fehler_nummer != 0) {
    throw EinstellungenFehler("Die Einstellungen können nicht gespeichert werden.", fehler_nummer);
  }
  int fehler_nummer = 0;
  for (int versuch = 1; versuch <= ERSETZEN_VERSUCHE; ++versuch) {
    fehler_nummer = umbenennen_(teil, pfad_);
    if (fehler_nummer == 0) {
      ordner_syncen(ordner);
      return;
    }
    if (!ist_voruebergehend(fehler_nummer)) {
      throw EinstellungenFehler("Die Einstellungen können nicht gespeichert werden.", fehler_nummer);
    }
    // No pause follows the last attempt, so 20 attempts wait at most 19 times 0.025 s, about 0.475
    // s, with the lock held throughout.
    if (versuch < ERSETZEN_VERSUCHE) {
      std::this_thread::sleep_for(std::chrono::duration<double>(ERSETZEN_PAUSE));
    }
  }
  // The target stayed held through every attempt: write it in place instead.
  if (const int direkt_fehler = datei_synchron_schreiben(pfad_, text); direkt_fehler != 0) {
    throw EinstellungenFehler("Die Einstellungen können nicht gespeichert werden.", direkt_fehler);
  }
}

}  // namespace fieldreel
