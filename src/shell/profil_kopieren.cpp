/*
 * Carries a browser profile from one folder tree to another and leaves out caches, lock files and
 * links. profil_kopieren starts an empty tally and hands it to ordner_kopieren, which calls itself
 * for each kept subfolder and passes each kept regular file to the caller's copy function. Files
 * copied, bytes, skipped entries and tolerated failures collect in that one tally. A failed copy
 * ends the run only if the file counts as important. datei_kopieren has the form of such a copy
 * function, and two further functions give the old locations from the user's data and cache
 * folders.
 */
#include "shell/profil.hpp"

#include <glib.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <array>
#include <cctype>
#include <string_view>
#include <system_error>

#include "shell/desktop_kennung.hpp"

namespace fieldreel::shell {

namespace fs = std::filesystem;

namespace {

// Folder names left out at any depth, compared in lower case: caches that the
// engine builds again (WebKitGTK keeps its own caches elsewhere, the rest
// come from older engines' layouts).
constexpr std::array<std::string_view, 17> OHNE_ORDNER = {
    "cache",        "code cache",         "gpucache",          "grshadercache",       "shadercache",
    "graphitedawncache", "dawncache",     "dawngraphitecache", "dawnwebgpucache",     "gpupersistentcache",
    "cachestorage", "scriptcache",        "crashpad",          "component_crx_cache", "extensions_crx_cache",
    "snapshots",    "optimization_guide_model_store"};
// Compared as whole names against the lowered file name, so entries here must be written in lower
// case.
constexpr std::array<std::string_view, 4> OHNE_DATEIEN = {"lockfile", "singletonlock", "singletoncookie",
                                                           "singletonsocket"};
// Where the coach's marks live; one of them not copied fails the take-over.
constexpr std::array<std::string_view, 4> WICHTIG = {"localstorage", "databases/indexeddb", "storage",
                                                      "cookies.sqlite"};

// The lambda takes an unsigned char because std::tolower is undefined for negative values, which
// bytes outside ASCII would be where char is signed.
std::string klein(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char z) { return std::tolower(z); });
  return text;
}

bool enthaelt(const auto& liste, const std::string& name) {
  return std::find(liste.begin(), liste.end(), name) != liste.end();
}

// "BrowserMetrics-1.pma" arrives lowered and is left out; "browsermetrics.txt" is copied.
bool ist_ausgelassene_datei(const std::string& name_klein) {
  if (enthaelt(OHNE_DATEIEN, name_klein)) return true;
  return name_klein.starts_with("browsermetrics") && name_klein.ends_with(".pma");
}

// Expects the path from the profile root with forward slashes. "LocalStorage/a.db" matches through
// the added slash, while "storage2/a" matches nothing.
bool ist_wichtig(const std::string& relativ) {
  const std::string pfad = klein(relativ);
  for (const std::string_view eintrag : WICHTIG) {
    const std::string e(eintrag);
    // The SQLite journal files belong to their database: the last marks may only be there.
    if (pfad == e || pfad.starts_with(e + "/") || pfad == e + "-wal" || pfad == e + "-shm") return true;
  }
  return false;
}

// relativ is empty at the top and grows by one name per level, so the same value addresses both
// trees. Errors from creating or listing a folder are not caught here and end the whole copy.
void ordner_kopieren(const fs::path& quelle, const fs::path& ziel, const fs::path& relativ, const Dateikopie& kopieren,
                     Kopierergebnis& ergebnis) {
  fs::create_directories(ziel / relativ);
  for (const auto& eintrag : fs::directory_iterator(quelle / relativ)) {
    const fs::path teil = relativ / eintrag.path().filename();
    const std::string name_klein = klein(eintrag.path().filename().string());
    // The status of the entry itself, not of a link's target: the symlink test below depends on
    // it, and no link can lead the walk out of the tree or round in a circle.
    const auto status = eintrag.symlink_status();
    if (fs::is_symlink(status)) {
      ++ergebnis.ausgelassen;
      continue;
    }
    if (fs::is_directory(status)) {
      if (enthaelt(OHNE_ORDNER, name_klein)) {
        ++ergebnis.ausgelassen;
        continue;
      }
      ordner_kopieren(quelle, ziel, teil, kopieren, ergebnis);
      continue;
    }
    if (!fs::is_regular_file(status) || ist_ausgelassene_datei(name_klein)) {
      ++ergebnis.ausgelassen;
      continue;
    }
    try {
      kopieren(quelle / teil, ziel / teil);
    } catch (const std::exception& fehler) {
      // The full relative path decides, not the bare file name, since most important entries are
      // folders.
      if (ist_wichtig(teil.generic_string())) throw ProfilFehler(teil.generic_string() + ": " + fehler.what());
      ergebnis.unwichtige_fehler.push_back(teil.generic_string());
      continue;
    }
    ++ergebnis.dateien;
    ergebnis.bytes += static_cast<std::uint64_t>(eintrag.file_size());
  }
}

// WebKit names its default folders after the program name (desktop_kennung.hpp).
fs::path xdg_ordner(const char* basis) { return fs::path(basis) / DESKTOP_NAME; }

}  // namespace

// The times are set after the copy because writing the content stamps the new file with the
// current time. An existing target is overwritten.
void datei_kopieren(const fs::path& von, const fs::path& nach) {
  fs::copy_file(von, nach, fs::copy_options::overwrite_existing);
  struct stat info{};
  if (::lstat(von.c_str(), &info) != 0) throw std::system_error(errno, std::generic_category(), "Status");
  // utimensat expects access time first, then modification time.
  const struct timespec zeiten[2] = {info.st_atim, info.st_mtim};
  if (::utimensat(AT_FDCWD, nach.c_str(), zeiten, 0) != 0)
    throw std::system_error(errno, std::generic_category(), "Zeitstempel");
}

fs::path alter_datenort() { return xdg_ordner(g_get_user_data_dir()); }
fs::path alter_zwischenspeicherort() { return xdg_ordner(g_get_user_cache_dir()); }

Kopierergebnis profil_kopieren(const fs::path& quelle, const fs::path& ziel, const Dateikopie& kopieren) {
  Kopierergebnis ergebnis;
  ordner_kopieren(quelle, ziel, {}, kopieren, ergebnis);
  return ergebnis;
}

}  // namespace fieldreel::shell
