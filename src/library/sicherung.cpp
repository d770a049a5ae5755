/*
 * Stores text entries as dated JSON files and gives them back. A save filters the entries and
 * counts their scenes, then holds sicherung_lock while it runs the scene guard, writes the file
 * and prunes old ones, in that order. Listing, fetching and the guard all read through lesen,
 * which filters the entries again, so a forbidden key in a file on disk goes no further. The file
 * name alone decides what counts as a backup and how it is ordered; as it holds only the date and
 * the kind, a later save of the same kind on one day replaces the earlier one.
 */
#include "library/sicherung.hpp"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <ctime>
#include <mutex>
#include <system_error>
#include <variant>
#include <vector>

#include "common/datei.hpp"
#include "common/json_lesen.hpp"
#include "common/systemfehler.hpp"
#include "common/text.hpp"
#include "common/zeit.hpp"

namespace fieldreel::library {

namespace {

using nlohmann::json;

constexpr std::size_t LAENGSTER_SCHLUESSEL_ZEICHEN = 2000;
constexpr std::array<std::string_view, 5> OHNE_PRAEFIXE = {"kader::", "spielerZuordnung::", "einwilligung::",
                                                          "vordruck::", "sponsoren::"};
constexpr std::string_view OHNE_SCHLUESSEL = "spielerWarteschlange";
constexpr std::array<std::string_view, 5> ANLAESSE = {"taeglich", "aenderung", "beenden", "hand",
                                                     "vor_wiederherstellung"};
constexpr std::string_view VOR_WIEDERHERSTELLUNG = "vor_wiederherstellung";
constexpr std::string_view NAME_ANFANG = "lokale-daten-";
constexpr std::string_view VORHER_ENDE = "-vorher";
constexpr std::string_view JSON_ENDE = ".json";
// A backup file holds at most the body of its save plus a few fields; one twice
// that size is no backup of this program.
constexpr std::size_t DATEI_GRENZE_BYTES = 2 * SICHERUNG_MAX_BYTES;

constexpr const char* UNGUELTIG = "Ungültige Sicherung.";

// Serialises saves in this process (see the header): the scene guard, the write
// and the pruning of one save are never interleaved with another's.
std::mutex sicherung_lock;

// substr stops at the end of the text, so a text shorter than anfang compares unequal instead of
// failing.
bool beginnt_mit(std::string_view text, std::string_view anfang) { return text.substr(0, anfang.size()) == anfang; }

// These ten characters must have the form that sicherung_name_lesen expects; otherwise a file just
// written would be neither listed nor pruned.
std::string heute() { return log_zeit_stempel(std::time(nullptr)).substr(0, 10); }

std::string jetzt_iso() {
  return iso_ortszeit(std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now()));
}

// The allowed entries whose value is a text.
json gefiltert(const json& daten) {
  // Entries that do not pass are dropped without an error. A save has already refused values that
  // are no text, so the type test matters for files read from disk.
  json ergebnis = json::object();
  for (const auto& [schluessel, wert] : daten.items()) {
    if (wert.is_string() && sicherung_schluessel_erlaubt(schluessel)) ergebnis[schluessel] = wert;
  }
  return ergebnis;
}

struct Sicherungsdatei {
  std::string datei;
  SicherungName name;
};

// The backups in the folder, newest first; on one date the daily before the
// "-vorher" backup. Nothing when the folder cannot be read.
std::vector<Sicherungsdatei> sicherungen_im(const fs::path& ordner) {
  std::vector<Sicherungsdatei> liste;
  std::error_code fehler;
  // With the error code, a folder that cannot be opened gives the end iterator at once, and the
  // list stays empty.
  for (const auto& eintrag : fs::directory_iterator(ordner, fehler)) {
    std::string datei = eintrag.path().filename().string();
    if (auto name = sicherung_name_lesen(datei)) liste.push_back({std::move(datei), std::move(*name)});
  }
  std::sort(liste.begin(), liste.end(), [](const Sicherungsdatei& a, const Sicherungsdatei& b) {
    // Dates of the form YYYY-MM-DD sort as text in calendar order: "2025-10-01" is greater than
    // "2025-09-30" and so comes first.
    if (a.name.datum != b.name.datum) return a.name.datum > b.name.datum;
    return !a.name.ist_vorher && b.name.ist_vorher;
  });
  return liste;
}

// These names leave through the fehler field of sicherung_liste, and sicherung_holen tells 404
// from 422 by the one for fehlt, so that one must stay distinct from the others.
const char* fehler_name(JsonDateiFehler fehler) {
  switch (fehler) {
    case JsonDateiFehler::fehlt: return "fehlt";
    case JsonDateiFehler::keine_datei: return "keine_datei";
    case JsonDateiFehler::zu_gross: return "zu_gross";
    case JsonDateiFehler::nicht_lesbar: return "nicht_lesbar";
    case JsonDateiFehler::kein_json: return "kein_json";
    case JsonDateiFehler::zu_tief: return "zu_tief";
  }
  return "nicht_lesbar";
}

constexpr const char* KEINE_SICHERUNG = "keine_sicherung";

// _sicherung_lesen_datei: the stored object with its daten filtered, or the
// short name of why it is no backup.
std::variant<json, std::string> lesen(const fs::path& pfad) {
  std::string text;
  const int fehler = begrenzt_lesen(pfad, DATEI_GRENZE_BYTES, text, Verweis::ablehnen);
  if (fehler == ENOENT) return std::string(fehler_name(JsonDateiFehler::fehlt));
  if (fehler == EFBIG) return std::string(fehler_name(JsonDateiFehler::zu_gross));
  // ELOOP is the usual answer of an open that refuses symbolic links, so a link is reported like a
  // folder: as no file.
  if (fehler == EISDIR || fehler == EINVAL || fehler == ELOOP) {
    return std::string(fehler_name(JsonDateiFehler::keine_datei));
  }
  if (fehler != 0) return std::string(fehler_name(JsonDateiFehler::nicht_lesbar));
  auto wert = json_aus_dateitext(text);
  if (auto* f = std::get_if<JsonDateiFehler>(&wert)) return std::string(fehler_name(*f));
  json objekt = std::move(std::get<json>(wert));
  // The order matters: value throws on anything but an object, and objekt["daten"] would insert a
  // null entry if contains had not been asked first. A missing art becomes null, which equals no
  // text.
  if (!objekt.is_object() || objekt.value("art", json()) != SICHERUNG_ART || !objekt.contains("daten") ||
      !objekt["daten"].is_object()) {
    return std::string(KEINE_SICHERUNG);
  }
  objekt["daten"] = gefiltert(objekt["daten"]);
  return objekt;
}

// Step 5 of a save: whether a save without scenes would replace scenes.
bool wuerde_szenen_ersetzen(const fs::path& ordner) {
  for (const Sicherungsdatei& s : sicherungen_im(ordner)) {
    if (s.name.ist_vorher) continue;
    const auto gelesen = lesen(ordner / s.datei);
    // The first daily backup that can be read decides, and older ones are not asked. If today's
    // file is broken and yesterday's holds 3 scenes, the result is true; if the newest readable
    // one holds none, it is false even when an older one has some.
    if (const json* objekt = std::get_if<json>(&gelesen)) return sicherung_szenen((*objekt)["daten"]) > 0;
  }
  return false;
}

// Relies on the newest-first order: of nine daily backups the eighth and ninth are removed. Only
// names are looked at, so a broken daily file takes up one of the seven places too. A removal that
// fails is ignored, and the next save tries it again.
void alte_entfernen(const fs::path& ordner) {
  std::size_t taeglich = 0;
  for (const Sicherungsdatei& s : sicherungen_im(ordner)) {
    if (s.name.ist_vorher) continue;
    if (++taeglich <= SICHERUNG_BEHALTEN) continue;
    std::error_code ignoriert;
    fs::remove(ordner / s.datei, ignoriert);
  }
}

// Writes the whole file under a name of this process, then renames it onto the
// target, so that a crash or a full disk never leaves a half backup.
std::error_code schreiben(const fs::path& ziel, std::string_view text) {
  // The temporary file lies in the target's folder, so the rename stays within one file system and
  // replaces the target in one step. Its ending ".neu" keeps a leftover from passing as a backup.
  // One name per process is enough because the caller holds sicherung_lock.
  const fs::path neu = ziel.string() + "." + std::to_string(::getpid()) + ".neu";
  std::error_code fehler;
  if (const int nummer = datei_synchron_schreiben(neu, text); nummer != 0) {
    fehler = std::error_code(nummer, std::generic_category());
  } else {
    fs::rename(neu, ziel, fehler);
    // The rename changes the folder's own entries, so the folder is synced after it, and only when
    // it succeeded.
    if (!fehler) ordner_syncen(ziel.parent_path());
  }
  std::error_code ignoriert;
  // The removal has its own error code, so that it cannot overwrite the cause that is returned.
  if (fehler) fs::remove(neu, ignoriert);
  return fehler;
}

HandlerAntwort fehlgeschlagen(const std::error_code& fehler) {
  return handler_fehler(500, "Sicherung fehlgeschlagen (" + fehler_grund(fehler) + ").");
}

}  // namespace

bool sicherung_schluessel_erlaubt(std::string_view schluessel) {
  // The limit counts characters, not bytes: a key of 2000 umlauts takes 4000 bytes in UTF-8 and
  // still passes.
  if (schluessel.empty() || anzahl_zeichen_utf8(schluessel) > LAENGSTER_SCHLUESSEL_ZEICHEN) return false;
  if (beginnt_mit(schluessel, "sb-")) return false;
  // 13 is the length of "supabase.auth". Only this slice is lower-cased; the other comparisons
  // heed letter case.
  if (klein(schluessel.substr(0, 13)) == "supabase.auth") return false;
  for (std::string_view praefix : OHNE_PRAEFIXE) {
    if (beginnt_mit(schluessel, praefix)) return false;
  }
  // This one is compared as a whole key, so a longer key that merely begins with it is allowed.
  return schluessel != OHNE_SCHLUESSEL;
}

std::size_t sicherung_szenen(const json& daten) {
  std::size_t szenen = 0;
  if (!daten.is_object()) return 0;
  for (const auto& [schluessel, wert] : daten.items()) {
    if (!beginnt_mit(schluessel, "marker::") || !wert.is_string()) continue;
    // The value is JSON inside a JSON string and has to be parsed once more: the text "[{},{}]"
    // adds 2, while a text that gives no list adds nothing.
    const json liste = json_aus_koerper(wert.get_ref<const std::string&>());
    if (liste.is_array()) szenen += liste.size();
  }
  return szenen;
}

std::optional<SicherungName> sicherung_name_lesen(std::string_view name) {
  // The shortest valid name has 13 + 10 + 5 = 28 bytes. Testing this first guarantees that the
  // date slice below has all ten characters.
  if (!beginnt_mit(name, NAME_ANFANG) || name.size() < NAME_ANFANG.size() + 10 + JSON_ENDE.size()) return std::nullopt;
  const std::string_view datum = name.substr(NAME_ANFANG.size(), 10);
  for (std::size_t i = 0; i < datum.size(); ++i) {
    const bool passt = (i == 4 || i == 7) ? datum[i] == '-' : ist_ziffer(datum[i]);
    if (!passt) return std::nullopt;
  }
  const std::string_view rest = name.substr(NAME_ANFANG.size() + 10);
  if (rest == JSON_ENDE) return SicherungName{std::string(datum), false};
  // Size and both parts must match exactly, so nothing can follow ".json". An accepted name
  // therefore holds no path separator, which sicherung_holen relies on when it joins the name to
  // the folder.
  if (rest.size() == VORHER_ENDE.size() + JSON_ENDE.size() && beginnt_mit(rest, VORHER_ENDE) &&
      rest.substr(VORHER_ENDE.size()) == JSON_ENDE) {
    return SicherungName{std::string(datum), true};
  }
  return std::nullopt;
}

HandlerAntwort sicherung_speichern(const json& koerper, const Orte& orte) {
  if (!koerper.is_object() || !koerper.contains("daten") || !koerper["daten"].is_object()) {
    return handler_fehler(400, UNGUELTIG);
  }
  const json& daten = koerper["daten"];
  if (daten.size() > SICHERUNG_MAX_SCHLUESSEL) return handler_fehler(413, "Zu viele Einträge für eine Sicherung.");
  for (const auto& [schluessel, wert] : daten.items()) {
    if (!wert.is_string()) return handler_fehler(400, UNGUELTIG);
  }
  // Both counts in the file and in the answer come from the filtered entries, so they can be lower
  // than what the page sent.
  const json behalten = gefiltert(daten);
  const std::size_t szenen = sicherung_szenen(behalten);
  // An occasion that is missing, no text or not in ANLAESSE is no error: the save goes on as
  // "hand". The reference keeps the temporary returned by value alive.
  const json& anlass_wert = koerper.value("anlass", json());
  std::string anlass = "hand";
  if (anlass_wert.is_string() &&
      std::find(ANLAESSE.begin(), ANLAESSE.end(), anlass_wert.get_ref<const std::string&>()) != ANLAESSE.end()) {
    anlass = anlass_wert.get<std::string>();
  }
  const bool ist_vorher = anlass == VOR_WIEDERHERSTELLUNG;
  const std::string datei =
      std::string(NAME_ANFANG) + heute() + (ist_vorher ? std::string(VORHER_ENDE) : "") + std::string(JSON_ENDE);
  const json inhalt = {{"art", SICHERUNG_ART},  {"fassung", SICHERUNG_FASSUNG}, {"version", orte.version()},
                       {"kanal", orte.kanal()}, {"erstellt", jetzt_iso()},      {"anlass", anlass},
                       {"schluessel", behalten.size()}, {"szenen", szenen},      {"daten", behalten}};
  // With replace, invalid UTF-8 in an entry becomes the replacement character; the default handler
  // would throw. The text is built before the lock is taken, so other saves do not wait for it.
  const std::string text = inhalt.dump(-1, ' ', false, json::error_handler_t::replace);

  std::lock_guard<std::mutex> sperre(sicherung_lock);
  fs::path ordner;
  // Creating the folder can throw; the exception is turned into the same 500 answer as a failed
  // write.
  try {
    ordner = orte.get_sicherung_dir(Anlegen::ja);
  } catch (const fs::filesystem_error& fehler) {
    return fehlgeschlagen(fehler.code());
  }
  // The guard reads backup files, so the two cheap tests come first. When it applies, nothing is
  // written or pruned, yet the status is 200 and only gespeichert tells the page.
  if (!ist_vorher && szenen == 0 && wuerde_szenen_ersetzen(ordner)) {
    return {200, {{"gespeichert", false}, {"grund", "ohne_szenen"}, {"szenen", 0}}};
  }
  if (const std::error_code fehler = schreiben(ordner / datei, text)) return fehlgeschlagen(fehler);
  // Pruning comes after a successful write, so a failed save never costs an older backup.
  alte_entfernen(ordner);
  return {200,
          {{"gespeichert", true},
           {"datei", datei},
           {"ordner", ordner.string()},
           {"schluessel", behalten.size()},
           {"szenen", szenen}}};
}

HandlerAntwort sicherung_liste(const Orte& orte) {
  const fs::path ordner = orte.get_sicherung_dir(Anlegen::nein);
  json liste = json::array();
  for (const Sicherungsdatei& s : sicherungen_im(ordner)) {
    json eintrag = {{"datei", s.datei}, {"datum", s.name.datum}, {"vorher", s.name.ist_vorher}};
    // A link is never followed, not even for its size.
    std::error_code fehler;
    if (fs::is_regular_file(fs::symlink_status(ordner / s.datei, fehler))) {
      const auto bytes = fs::file_size(ordner / s.datei, fehler);
      if (!fehler) eintrag["bytes"] = bytes;
    }
    const auto gelesen = lesen(ordner / s.datei);
    if (const std::string* grund = std::get_if<std::string>(&gelesen)) {
      eintrag["fehler"] = *grund;
    } else {
      const json& objekt = std::get<json>(gelesen);
      // A field missing in the file is listed as null, so a readable backup carries all three
      // keys.
      for (const char* feld : {"erstellt", "anlass", "version"}) eintrag[feld] = objekt.value(feld, json());
      eintrag["schluessel"] = objekt["daten"].size();
      eintrag["szenen"] = sicherung_szenen(objekt["daten"]);
    }
    liste.push_back(std::move(eintrag));
  }
  return {200, {{"sicherungen", std::move(liste)}, {"ordner", ordner.string()}}};
}

HandlerAntwort sicherung_holen(std::string_view name, const Orte& orte) {
  // The name must be checked before it becomes part of a path below.
  if (!sicherung_name_lesen(name)) return handler_fehler(400, "Ungültiger Name der Sicherung.");
  auto gelesen = lesen(orte.get_sicherung_dir(Anlegen::nein) / std::string(name));
  if (const std::string* grund = std::get_if<std::string>(&gelesen)) {
    if (*grund == fehler_name(JsonDateiFehler::fehlt)) return handler_fehler(404, "Diese Sicherung gibt es nicht.");
    return handler_fehler(422, "Die Sicherung ist nicht lesbar.");
  }
  json objekt = std::move(std::get<json>(gelesen));
  objekt["datei"] = std::string(name);
  // Replaces the stored count: a file with 5 entries, one of them forbidden by the filter, is
  // handed out with 4.
  objekt["schluessel"] = objekt["daten"].size();
  objekt["szenen"] = sicherung_szenen(objekt["daten"]);
  return {200, std::move(objekt)};
}

}  // namespace fieldreel::library
