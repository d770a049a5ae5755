/*
 * Lists the folders where a card may be found, configured roots first, then suitable mounts from
 * /proc/self/mountinfo. mountinfo_lesen splits the text into fields and decodes them, and
 * laufwerke_aus_mountinfo drops pseudo file systems and mount points in other places.
 * bereite_laufwerke joins both sources through einmal_anhaengen, which brings paths to one
 * spelling, so a folder named twice keeps the place of its first mention.
 */
#include "platform/laufwerke.hpp"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <optional>
#include <system_error>

#include <pwd.h>
#include <unistd.h>

#include "common/text.hpp"

namespace fieldreel::platform {

namespace fs = std::filesystem;

namespace {

bool ist_oktal(char zeichen) { return zeichen >= '0' && zeichen <= '7'; }

// The blank-separated fields of one line.
std::vector<std::string_view> felder(std::string_view zeile) {
  // The views point into the caller's text and are valid only as long as that text is.
  std::vector<std::string_view> ergebnis;
  std::size_t pos = 0;
  while (pos < zeile.size()) {
    while (pos < zeile.size() && (zeile[pos] == ' ' || zeile[pos] == '\t')) ++pos;
    // Without this, blanks at the end of the line would add an empty last field.
    if (pos >= zeile.size()) break;
    std::size_t ende = pos;
    while (ende < zeile.size() && zeile[ende] != ' ' && zeile[ende] != '\t') ++ende;
    ergebnis.push_back(zeile.substr(pos, ende - pos));
    pos = ende;
  }
  return ergebnis;
}

// File systems that never hold a card, even when mounted below /mnt.
constexpr std::array<std::string_view, 22> PSEUDO_DATEISYSTEME = {
    "proc",     "sysfs",    "devtmpfs",   "devpts", "tmpfs",       "ramfs",   "cgroup",    "cgroup2",
    "securityfs", "debugfs", "tracefs",   "pstore", "bpf",         "mqueue",  "hugetlbfs", "configfs",
    "fusectl",  "binfmt_misc", "autofs",  "rpc_pipefs", "nsfs",    "efivarfs",
};

bool ist_pseudo(std::string_view dateisystem) {
  return std::find(PSEUDO_DATEISYSTEME.begin(), PSEUDO_DATEISYSTEME.end(), dateisystem) !=
         PSEUDO_DATEISYSTEME.end();
}

// The parent folder of a clean absolute path and its last component; false for
// "/" and for paths with empty, "." or ".." components.
bool zerlegen(std::string_view pfad, std::string_view& eltern, std::string_view& name) {
  if (pfad.size() < 2 || pfad.front() != '/' || pfad.back() == '/') return false;
  for (std::size_t pos = 1; pos <= pfad.size();) {
    // The last component has no slash after it, so npos is clipped to the length; pos then steps
    // past the end and the loop stops.
    const std::size_t ende = std::min(pfad.find('/', pos), pfad.size());
    const std::string_view teil = pfad.substr(pos, ende - pos);
    if (teil.empty() || teil == "." || teil == "..") return false;
    pos = ende + 1;
  }
  const std::size_t schnitt = pfad.rfind('/');
  // "/mnt/karte" splits into "/mnt" and "karte"; for "/boot" the only slash is at 0, and the
  // parent is "/" rather than an empty string.
  eltern = schnitt == 0 ? std::string_view("/") : pfad.substr(0, schnitt);
  name = pfad.substr(schnitt + 1);
  return true;
}

std::string benutzer_dieses_prozesses() {
  std::array<char, 4096> puffer{};
  passwd eintrag{};
  passwd* gefunden = nullptr;
  // getpwuid_r also returns 0 when there is no entry for the user, and then only gefunden being
  // null tells. The name lies in puffer, so it is copied into the returned string before puffer
  // goes away.
  if (getpwuid_r(geteuid(), &eintrag, puffer.data(), puffer.size(), &gefunden) == 0 && gefunden != nullptr &&
      gefunden->pw_name != nullptr) {
    return gefunden->pw_name;
  }
  const char* aus_umgebung = std::getenv("USER");
  return aus_umgebung != nullptr ? aus_umgebung : "";
}

void einmal_anhaengen(std::vector<fs::path>& liste, fs::path pfad) {
  pfad = pfad.lexically_normal();
  // lexically_normal keeps a trailing slash, so "/mnt/karte/" would differ from "/mnt/karte";
  // taking the parent path removes it. "/" has no relative part and stays as it is.
  if (pfad.has_relative_path() && !pfad.has_filename()) pfad = pfad.parent_path();
  if (std::find(liste.begin(), liste.end(), pfad) == liste.end()) liste.push_back(std::move(pfad));
}

}  // namespace

std::string mountinfo_feld_entschluesseln(std::string_view feld) {
  std::string ergebnis;
  ergebnis.reserve(feld.size());
  for (std::size_t i = 0; i < feld.size(); ++i) {
    if (feld[i] == '\\' && i + 3 < feld.size() && ist_oktal(feld[i + 1]) && ist_oktal(feld[i + 2]) &&
        ist_oktal(feld[i + 3])) {
      // "\040" gives 0*64 + 4*8 + 0 = 32, a blank. "\777" would give 511, which does not fit a
      // byte, so its backslash is kept as plain text.
      const int wert = (feld[i + 1] - '0') * 64 + (feld[i + 2] - '0') * 8 + (feld[i + 3] - '0');
      if (wert <= 0xFF) {
        ergebnis.push_back(static_cast<char>(wert));
        // Skips the three digits; the loop's own step passes the backslash.
        i += 3;
        continue;
      }
    }
    ergebnis.push_back(feld[i]);
  }
  return ergebnis;
}

std::vector<Einhaengung> mountinfo_lesen(std::string_view text) {
  // "36 35 98:0 /wurzel /einhaengepunkt rw,noatime master:1 - ext3 /dev/root rw"
  std::vector<Einhaengung> ergebnis;
  for (const std::string_view zeile : zeilen_von(text)) {
    const auto teile = felder(zeile);
    const auto trenner = std::find(teile.begin(), teile.end(), std::string_view("-"));
    // The number of optional fields before "-" varies, so type and source are found relative to
    // it. In the sample line "-" has index 7, with the mount point at 4, the type at 8 and the
    // source at 9. At least six fields must come before it and two after.
    if (trenner == teile.end() || trenner - teile.begin() < 6 || teile.end() - trenner < 3) continue;
    Einhaengung eintrag;
    // Decoded only after splitting, since a decoded blank in a folder name would break the field
    // in two.
    eintrag.einhaengepunkt = mountinfo_feld_entschluesseln(teile[4]);
    eintrag.dateisystem = mountinfo_feld_entschluesseln(*(trenner + 1));
    eintrag.quelle = mountinfo_feld_entschluesseln(*(trenner + 2));
    ergebnis.push_back(std::move(eintrag));
  }
  return ergebnis;
}

bool ist_laufwerks_ort(std::string_view einhaengepunkt, std::string_view benutzer) {
  std::string_view eltern;
  std::string_view name;
  if (!zerlegen(einhaengepunkt, eltern, name)) return false;
  if (eltern == "/mnt") return true;
  if (eltern == "/media") return name != benutzer;
  if (benutzer.empty()) return false;
  const std::string eigenes_media = "/media/" + std::string(benutzer);
  const std::string eigenes_run_media = "/run/media/" + std::string(benutzer);
  // For the user "coach", "/media/coach/SD" passes, while "/media/coach/SD/DCIM" lies one level
  // too deep and is refused.
  return eltern == eigenes_media || eltern == eigenes_run_media;
}

std::vector<fs::path> laufwerke_aus_mountinfo(std::string_view mountinfo_text, std::string_view benutzer) {
  std::vector<fs::path> ergebnis;
  for (const Einhaengung& eintrag : mountinfo_lesen(mountinfo_text)) {
    if (ist_pseudo(eintrag.dateisystem)) continue;
    if (!ist_laufwerks_ort(eintrag.einhaengepunkt, benutzer)) continue;
    fs::path pfad(eintrag.einhaengepunkt);
    // Mounts can be stacked on one mount point, which then appears on several lines.
    if (std::find(ergebnis.begin(), ergebnis.end(), pfad) == ergebnis.end()) ergebnis.push_back(std::move(pfad));
  }
  return ergebnis;
}

std::vector<fs::path> wurzeln_aus_liste(std::string_view liste) {
  std::vector<fs::path> ergebnis;
  std::size_t pos = 0;
  while (pos <= liste.size()) {
    const std::size_t ende = std::min(liste.find(':', pos), liste.size());
    const std::string_view eintrag = liste.substr(pos, ende - pos);
    // "/a::b:/c" yields "/a" and "/c". There is no escape for a colon, so a folder with one in its
    // name cannot be listed.
    if (!eintrag.empty() && eintrag.front() == '/') einmal_anhaengen(ergebnis, fs::path(eintrag));
    pos = ende + 1;
  }
  return ergebnis;
}

std::vector<fs::path> bereite_laufwerke(const std::vector<fs::path>& zusatz_wurzeln) {
  std::vector<fs::path> ergebnis;
  std::vector<fs::path> zusaetzlich;
  for (const fs::path& wurzel : zusatz_wurzeln) {
    // A relative root would depend on the working directory, so it is dropped here, as
    // wurzeln_aus_liste does for the environment's entries.
    if (wurzel.is_absolute()) einmal_anhaengen(zusaetzlich, wurzel);
  }
  if (const char* umgebung = std::getenv(KARTEN_WURZELN_VARIABLE); umgebung != nullptr) {
    for (fs::path& wurzel : wurzeln_aus_liste(umgebung)) einmal_anhaengen(zusaetzlich, std::move(wurzel));
  }
  for (fs::path& wurzel : zusaetzlich) {
    std::error_code fehler;
    // The error_code overload returns false for a root that cannot be examined, where the other
    // one would throw.
    if (fs::is_directory(wurzel, fehler)) einmal_anhaengen(ergebnis, std::move(wurzel));
  }

  if (const std::optional<std::string> text = datei_lesen("/proc/self/mountinfo")) {
    for (fs::path& pfad : laufwerke_aus_mountinfo(*text, benutzer_dieses_prozesses())) {
      einmal_anhaengen(ergebnis, std::move(pfad));
    }
  }
  return ergebnis;
}

}  // namespace fieldreel::platform
