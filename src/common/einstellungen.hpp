#pragma once
// The settings file einstellungen.json: load, save and read-modify-write under
// one re-entrant lock per process, replaced atomically on disk.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>

#include <sys/types.h>

#include <nlohmann/json.hpp>

namespace fieldreel {

inline constexpr int ERSETZEN_VERSUCHE = 20;
inline constexpr double ERSETZEN_PAUSE = 0.025;  // seconds between two rename attempts
// The settings are a few hundred bytes; a larger file is never read, so that a
// device or a runaway file at the path cannot hang or fill memory.
inline constexpr std::size_t EINSTELLUNGEN_HOECHSTENS_BYTES = 1024 * 1024;

// A change of the settings that could not be made; text is German, fehler_nummer
// the errno of the failed file operation.
class EinstellungenFehler : public std::runtime_error {
 public:
  EinstellungenFehler(const std::string& text, int fehler_nummer)
      : std::runtime_error(text), fehler_nummer_(fehler_nummer) {}
  int fehler_nummer() const { return fehler_nummer_; }

 private:
  int fehler_nummer_;
};

// Owns access to one settings file. Start-up creates one and passes it down;
// two objects for the same file in one process would not share the lock.
//
// The file is one JSON object, UTF-8 with non-ASCII characters kept, indented by
// 2. Saving writes einstellungen.json.<pid>.neu beside it, syncs it and renames
// it over the file; a rename refused as a permission or busy error is retried
// (ERSETZEN_VERSUCHE attempts, ERSETZEN_PAUSE apart) and then replaced by a
// direct write. The temporary file never stays behind.
//
// Thread-safe: every operation takes the re-entrant lock, so code running inside
// einstellungen_aendern may call all three operations again.
class Einstellungen {
 public:
  // Renames from to onto; returns 0 or the errno of the failure. Replaceable
  // so that a target briefly held by someone else can be simulated.
  using Umbenennen = std::function<int(const std::filesystem::path& von, const std::filesystem::path& nach)>;

  explicit Einstellungen(std::filesystem::path pfad, Umbenennen umbenennen = {});

  const std::filesystem::path& pfad() const { return pfad_; }

  // The settings as an object with "autoUpdate" added as true when absent (in
  // the returned object only). Never throws: a missing, unreadable or invalid
  // file, or one that does not hold an object, gives the empty object.
  nlohmann::json load_settings();
  // Writes the object; never throws (errors are swallowed).
  void save_settings(const nlohmann::json& daten);

  // Removes the temporaries einstellungen.json.<pid>.neu that a save of another,
  // ended process left beside the file (a kill during its save); lebt tells
  // whether a process id still runs, so a copy of the program that is saving
  // right now keeps its own. Gives how many were removed; never throws.
  std::size_t teildateien_entfernen(const std::function<bool(pid_t pid)>& lebt);

  // Under the lock: loads the file fresh (as load_settings does), lets aendern
  // change the object in place, saves it and returns what aendern returned.
  // Throws EinstellungenFehler, leaving the file as it was, when the file exists
  // but cannot be read (also when it is no regular file or is larger than
  // EINSTELLUNGEN_HOECHSTENS_BYTES) (so that a read error never writes an empty object over
  // the user's settings) and when the changed object cannot be written at all.
  // An exception from aendern passes through and nothing is saved.
  template <typename Fn>
  auto einstellungen_aendern(Fn&& aendern) -> decltype(aendern(std::declval<nlohmann::json&>()));

 private:
  // Both throw EinstellungenFehler; callers hold the lock.
  nlohmann::json laden_();
  void speichern_(const nlohmann::json& daten);

  std::filesystem::path pfad_;
  Umbenennen umbenennen_;
  std::recursive_mutex einstellungen_lock_;  // guards loading, saving and every change
};

template <typename Fn>
auto Einstellungen::einstellungen_aendern(Fn&& aendern) -> decltype(aendern(std::declval<nlohmann::json&>())) {
  std::lock_guard sperre(einstellungen_lock_);
  nlohmann::json daten = laden_();
  if constexpr (std::is_void_v<decltype(aendern(daten))>) {
    aendern(daten);
    speichern_(daten);
  } else {
    auto ergebnis = aendern(daten);
    speichern_(daten);
    return ergebnis;
  }
}

}  // namespace fieldreel
