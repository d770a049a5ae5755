#pragma once
// The settings file einstellungen.json: load, save and read-modify-write under
// one re-entrant lock per process, replaced atomically on disk.

#include <filesystem>
#include <functional>
#include <mutex>

#include <nlohmann/json.hpp>

namespace fieldreel {

// Owns access to one settings file. Start-up creates one and passes it down;
// two objects for the same file in one process would not share the lock.
class Einstellungen {
 public:
  explicit Einstellungen(std::filesystem::path pfad);

  // The settings as an object with "autoUpdate" added as true when absent.
  // A missing file or invalid content gives an empty object (plus autoUpdate).
  nlohmann::json load_settings();
  // Writes the object; never throws (errors are swallowed).
  void save_settings(const nlohmann::json& daten);
  // Under the lock: loads fresh, lets aendern change the object in place, saves.
  // Throws EinstellungenFehler when the file exists but cannot be read, so that a
  // read error never writes an empty object over the user's settings.
  template <typename Fn>
  auto einstellungen_aendern(Fn&& aendern) -> decltype(aendern(std::declval<nlohmann::json&>()));

 private:
  std::filesystem::path pfad_;
  std::recursive_mutex einstellungen_lock_;  // guards loading, saving and every change
};

}  // namespace fieldreel
