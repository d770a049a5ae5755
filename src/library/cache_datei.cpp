/*
 * Ties cache files to a recording through its modification time. einsetzen stamps a finished
 * temporary file with that time and renames it into place; ist_aktuell later compares the stamp
 * with the recording's time, which stand_von can supply. File system errors come back as nullopt
 * or false through error codes.
 */
#include "library/cache_datei.hpp"

#include <chrono>
#include <system_error>

#include "common/protokoll.hpp"
#include "common/text.hpp"

namespace fieldreel::library {

namespace fs = std::filesystem;

namespace {

constexpr std::chrono::seconds ZEIT_TOLERANZ{2};

}  // namespace

std::optional<AufnahmeStand> stand_von(const fs::path& aufnahme) {
  std::error_code fehler;
  if (!fs::is_regular_file(aufnahme, fehler)) return std::nullopt;
  AufnahmeStand stand;
  stand.groesse_bytes = fs::file_size(aufnahme, fehler);
  if (fehler) return std::nullopt;
  stand.mtime = fs::last_write_time(aufnahme, fehler);
  if (fehler) return std::nullopt;
  return stand;
}

bool ist_nichtleere_datei(const fs::path& datei) {
  std::error_code fehler;
  if (!fs::is_regular_file(datei, fehler)) return false;
  const auto groesse = fs::file_size(datei, fehler);
  return !fehler && groesse > 0;
}

bool ist_aktuell(const fs::path& datei, fs::file_time_type aufnahme_mtime) {
  if (!ist_nichtleere_datei(datei)) return false;
  std::error_code fehler;
  const auto zeit = fs::last_write_time(datei, fehler);
  if (fehler) return false;
  // Larger minus smaller, so a stamp on either side of the recording's time counts alike: 1.9 s
  // apart passes, exactly 2 s does not.
  const auto abstand = zeit > aufnahme_mtime ? zeit - aufnahme_mtime : aufnahme_mtime - zeit;
  return abstand < ZEIT_TOLERANZ;
}

bool einsetzen(const fs::path& teil, const fs::path& ziel, fs::file_time_type aufnahme_mtime) {
  std::error_code fehler;
  fs::last_write_time(teil, aufnahme_mtime, fehler);
  // A failed stamp is only logged. The rename below sets fehler anew, so the result speaks of the
  // move alone.
  if (fehler) protokoll("Vorschau: Zeit nicht setzbar: " + utf8_sicher(teil.filename().string()));
  fs::rename(teil, ziel, fehler);
  return !fehler;
}

}  // namespace fieldreel::library
