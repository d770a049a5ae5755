#pragma once
// Backups of the interface's local data (its scenes, teams and page settings,
// kept as text entries in the web view's storage) as dated files in the
// Sicherung folder: saving with the key filter and the scene guard, listing,
// and fetching one backup for a restore in the page.
//
// Thread-safe. Saves are serialised by one lock of the process that covers the
// scene guard, the write and the pruning, so two saves at once leave one whole
// file. Listing and fetching take no lock: backups are only ever replaced in
// one step (written under a ".<pid>.neu" name, then renamed). Login data and
// personal data of players are never written and never handed out. Bad input
// is answered, never thrown; a failing file operation answers 500 and leaves
// the earlier backups as they were.

#include <nlohmann/json.hpp>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "common/antwort.hpp"
#include "common/orte.hpp"

namespace fieldreel::library {

inline constexpr const char* SICHERUNG_ART = "fieldreel-lokale-daten";
inline constexpr int SICHERUNG_FASSUNG = 1;
// The largest request body of a save (40 MiB).
inline constexpr std::size_t SICHERUNG_MAX_BYTES = 41943040;
inline constexpr std::size_t SICHERUNG_MAX_SCHLUESSEL = 200000;
// Daily backups kept; "-vorher" backups are never pruned.
inline constexpr std::size_t SICHERUNG_BEHALTEN = 7;
inline constexpr const char* SICHERUNG_ZU_GROSS = "Die Sicherung ist zu groß.";

// Whether an entry of that key may be stored and handed out: a text of 1 to
// 2000 characters that is no cloud login session ("sb-…", "supabase.auth…" in
// any letter case) and no squad, player assignment, consent record,
// consent-form input or sponsor cache (prefixes compared as written).
bool sicherung_schluessel_erlaubt(std::string_view schluessel);

// The scenes in an entry object: the lengths of every "marker::" entry whose
// text parses as a JSON list; other values are skipped.
std::size_t sicherung_szenen(const nlohmann::json& daten);

// A backup's name: "lokale-daten-YYYY-MM-DD.json" (daily) or
// "lokale-daten-YYYY-MM-DD-vorher.json" (before a restore), the whole name, ASCII
// digits only. Nothing else in the folder is a backup.
struct SicherungName {
  std::string datum;
  bool ist_vorher = false;
};
std::optional<SicherungName> sicherung_name_lesen(std::string_view name);

// POST /api/sicherung/lokal with the parsed body {daten, anlass}. 200
// {gespeichert: true, datei, ordner, schluessel, szenen}; 200 {gespeichert:
// false, grund: "ohne_szenen", szenen: 0} when a save without scenes would
// replace scenes (the newest readable daily backup has some; an occasion
// "vor_wiederherstellung" is always written); 400 "Ungültige Sicherung." when
// daten is no object or a value is no text; 413 "Zu viele Einträge für eine
// Sicherung."; 500 "Sicherung fehlgeschlagen (<reason>)." Prunes the daily
// backups to the newest SICHERUNG_BEHALTEN after each write.
HandlerAntwort sicherung_speichern(const nlohmann::json& koerper, const Orte& orte);

// GET /api/sicherung/lokal: 200 {sicherungen, ordner} (the folder is not
// created). Newest first, on one date the daily backup before the "-vorher"
// one; a broken file keeps datei, datum, vorher (and bytes when its size is
// known) and gets fehler, a short name of the failure.
HandlerAntwort sicherung_liste(const Orte& orte);

// GET /api/sicherung/lokal?datei=<name>: 200 with the stored object, its daten
// filtered, datei set and schluessel and szenen counted anew; 400 for a name
// that is no backup name (no path can be named), 404 for a missing one, 422 for
// one that cannot be read or is no backup.
HandlerAntwort sicherung_holen(std::string_view name, const Orte& orte);

}  // namespace fieldreel::library
