#pragma once
// The mounted volumes a camera card can sit on: removable media and other
// volumes the system mounted below /media/*, /media/<user>/*, /run/media/<user>/*
// or /mnt/*, plus extra search roots named by a setting or by the environment
// variable FIELDREEL_KARTEN_WURZELN (colon-separated). The root file system and
// system mounts are never reported.
//
// Parsing and choosing are pure functions over the text of /proc/self/mountinfo,
// so they are tested with captured lines; only `bereite_laufwerke` reads the
// system. Nothing here opens or lists a volume; that is the card scan's work. Thread-safe (no shared state). Never throws
// except std::bad_alloc.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace fieldreel::platform {

inline constexpr const char* KARTEN_WURZELN_VARIABLE = "FIELDREEL_KARTEN_WURZELN";

// One line of /proc/self/mountinfo, escapes (\040 for a blank, \011, \012, \134)
// already decoded.
struct Einhaengung {
  std::string einhaengepunkt;  // where the volume is mounted
  std::string dateisystem;     // file-system type ("vfat", "exfat", "fuseblk", ...)
  std::string quelle;          // the device or source ("/dev/sdb1")
};

// Decodes the octal escapes of one mountinfo field: a backslash followed by
// exactly three octal digits becomes that byte; any other backslash stays.
std::string mountinfo_feld_entschluesseln(std::string_view feld);

// Every well-formed line of a mountinfo text; malformed lines are skipped.
std::vector<Einhaengung> mountinfo_lesen(std::string_view text);

// Whether a mount point lies directly below /media, /mnt, /media/<benutzer> or
// /run/media/<benutzer> (one level, so /media/<benutzer> itself does not count,
// and neither do /, /boot or /run/user/...). An empty benutzer only admits /media/*
// and /mnt/*.
bool ist_laufwerks_ort(std::string_view einhaengepunkt, std::string_view benutzer);

// The mount points of a mountinfo text that may hold a card, in the order of the
// text, each once; pseudo file systems (proc, sysfs, tmpfs, autofs, ...) are left out.
std::vector<std::filesystem::path> laufwerke_aus_mountinfo(std::string_view mountinfo_text,
                                                           std::string_view benutzer);

// Splits a colon-separated list of folders; empty and relative entries are dropped.
std::vector<std::filesystem::path> wurzeln_aus_liste(std::string_view liste);

// The folders to search for cards on this computer: the extra roots given (a
// setting), then those of FIELDREEL_KARTEN_WURZELN, then the mounted volumes of
// /proc/self/mountinfo for the user running the program; each once. Extra roots
// that are not existing folders are left out; mount points are not looked at.
// An unreadable mountinfo gives no volumes.
std::vector<std::filesystem::path> bereite_laufwerke(const std::vector<std::filesystem::path>& zusatz_wurzeln = {});

}  // namespace fieldreel::platform
