/*
 * Removes recordings and highlight videos on request, into the trash or for good. The two handlers
 * turn the requested name into a path in their folder; entfernen checks and removes a single file,
 * and als_antwort turns its Loeschfolge into the HTTP status. In between, loesche_lokal takes the
 * companions along once the video itself is gone, and loesche_video_offen repeats the attempt for
 * a recording in use.
 */
#include "library/loeschen.hpp"

#include <unistd.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "common/dateinamen.hpp"
#include "common/pfad.hpp"
#include "common/protokoll.hpp"
#include "common/systemfehler.hpp"
#include "common/text.hpp"
#include "library/in_benutzung.hpp"
#include "library/namen.hpp"
#include "library/umbenennen_schritte.hpp"
#include "library/vorschau_aufraeumen.hpp"
#include "platform/papierkorb.hpp"

namespace fieldreel::library {

namespace fs = std::filesystem;

namespace {

// Compares the end of the name instead of using the path's extension, which for "a.mp4.musik.json"
// would be just ".json". A plain "a.json" is thus refused.
bool hat_erlaubte_endung(std::string_view name) {
  return std::any_of(ERLAUBTE_ENDUNGEN.begin(), ERLAUBTE_ENDUNGEN.end(),
                     [&](std::string_view ende) { return endet_ohne_gross_klein(name, ende); });
}

std::error_code endgueltig_loeschen(const fs::path& datei) {
  // errno is read straight after the failed call, before another call can overwrite it.
  if (::unlink(datei.c_str()) != 0) return {errno, std::generic_category()};
  return {};
}

HandlerAntwort als_antwort(const LoeschErgebnis& ergebnis, Loeschart art) {
  switch (ergebnis.folge) {
    case Loeschfolge::erledigt:
      return {200, {{"ok", true}, {"papierkorb", art == Loeschart::papierkorb}}};
    case Loeschfolge::nicht_erlaubt:
      return handler_fehler(403, NICHT_LOESCHBAR);
    case Loeschfolge::papierkorb_fehlt: {
      HandlerAntwort antwort = handler_fehler(409, PAPIERKORB_FEHLT);
      // The extra field lets the page tell this 409 apart and offer permanent deletion.
      antwort.koerper["papierkorbFehlt"] = true;
      return antwort;
    }
    case Loeschfolge::in_benutzung:
      return handler_fehler(423, DATEI_IN_VERWENDUNG);
    case Loeschfolge::systemfehler:
      // Leaves the switch for the 500 below, the one answer that carries the system's reason.
      break;
  }
  return handler_fehler(500, LOESCHEN_FEHLGESCHLAGEN + fehler_grund(ergebnis.fehler) + ".");
}

// The file a request names in the folder: its last path component, or nullopt
// when that is empty or holds a NUL (the system would read the name only up to
// it). "." and ".." stay, so that they reach the permission check and are
// refused there rather than reported missing.
std::optional<fs::path> benannte_datei(const fs::path& ordner, std::string_view file) {
  const std::string_view name = letzte_pfadkomponente(file);
  if (name.empty() || name.find('\0') != std::string_view::npos) return std::nullopt;
  const fs::path ziel = ordner / std::string(name);
  std::error_code fehler;
  // symlink_status looks at the link itself, so a link with a missing target counts as existing.
  // It is then refused with 403 by pruefe_erlaubt, not reported as 404.
  if (!fs::exists(fs::symlink_status(ziel, fehler))) return std::nullopt;
  return ziel;
}

Loeschart loeschart_aus(const nlohmann::json& koerper) {
  const auto wert = koerper.is_object() ? koerper.find("endgueltig") : koerper.end();
  // Permanent deletion needs the JSON value true; the string "true", the number 1 or a missing
  // field mean the trash. The order matters: the type is tested before get<bool>(), which would
  // throw on another type.
  const bool endgueltig = koerper.is_object() && wert != koerper.end() && wert->is_boolean() && wert->get<bool>();
  return endgueltig ? Loeschart::endgueltig : Loeschart::papierkorb;
}

}  // namespace

std::optional<fs::path> pruefe_erlaubt(const fs::path& pfad, std::span<const fs::path> ordner) {
  if (pfad.empty()) return std::nullopt;
  std::error_code fehler;
  // Resolving links and ".." first means the tests below judge the real file: a link in the folder
  // that points outside it is refused. A path that does not exist fails here too.
  const fs::path echt = fs::canonical(pfad, fehler);
  if (fehler) return std::nullopt;
  const bool drinnen = std::any_of(ordner.begin(), ordner.end(), [&](const fs::path& erlaubt) {
    std::error_code ordner_fehler;
    const fs::path echter_ordner = fs::canonical(erlaubt, ordner_fehler);
    // A folder that cannot be resolved contains nothing.
    return !ordner_fehler && liegt_unter(echt, echter_ordner);
  });
  // The ending is taken from the resolved name, so a link "a.mp4" to "notes.txt" does not pass.
  if (!drinnen || !fs::is_regular_file(echt, fehler) || !hat_erlaubte_endung(echt.filename().string()))
    return std::nullopt;
  return echt;
}

LoeschErgebnis entfernen(const fs::path& datei, const fs::path& ordner, Loeschart art, const Orte& orte,
                         platform::Belegungen& belegungen) {
  const auto echt = pruefe_erlaubt(datei, std::span(&ordner, 1));
  if (!echt) return {Loeschfolge::nicht_erlaubt, {}};
  const fs::path& papierkorb = orte.papierkorb_ordner();
  // Asked before the file's holds, so a file in use on a drive without trash gives 409, not 423.
  // Permanent deletion skips this.
  if (art == Loeschart::papierkorb && !platform::papierkorb_verfuegbar(*echt, papierkorb))
    return {Loeschfolge::papierkorb_fehlt, {}};
  std::error_code fehler;
  // The removal is handed to the registry instead of following a separate check, which would leave
  // a gap for a new hold in between. The lambda passes its error out through fehler; a false
  // result means in use.
  const bool frei = belegungen.wenn_frei(std::span(&*echt, 1), [&] {
    fehler = art == Loeschart::endgueltig ? endgueltig_loeschen(*echt) : platform::in_papierkorb(*echt, papierkorb);
  });
  if (!frei) return {Loeschfolge::in_benutzung, {}};
  // The trash lies on another file system after all (a bind mount shares the device).
  if (fehler == std::errc::cross_device_link) return {Loeschfolge::papierkorb_fehlt, {}};
  if (fehler) return {Loeschfolge::systemfehler, fehler};
  return {};
}

HandlerAntwort loesche_lokal(const fs::path& datei, const fs::path& ordner, Loeschart art, const Orte& orte,
                             platform::Belegungen& belegungen, std::span<const fs::path> begleiter) {
  const LoeschErgebnis ergebnis = entfernen(datei, ordner, art, orte, belegungen);
  if (ergebnis.folge != Loeschfolge::erledigt) {
    // Only system errors are logged; the other refusals are ordinary answers.
    if (ergebnis.folge == Loeschfolge::systemfehler)
      protokoll("Löschen: " + datei.string() + " fehlgeschlagen (" + ergebnis.fehler.message() + ")");
    return als_antwort(ergebnis, art);
  }
  for (const fs::path& begleit : begleiter) {
    std::error_code fehler;
    // A companion that is missing, or is a link, is passed over.
    if (!fs::is_regular_file(fs::symlink_status(begleit, fehler))) continue;
    if (entfernen(begleit, ordner, art, orte, belegungen).folge == Loeschfolge::erledigt) continue;
    // Reached when entfernen refused or failed, for instance because the companion is in use or
    // has no trash. The error is dropped, since the video is already gone and the answer stays
    // 200.
    fs::remove(begleit, fehler);
  }
  return als_antwort(ergebnis, art);
}

HandlerAntwort loesche_video_offen(const fs::path& datei, const fs::path& ordner, Loeschart art, const Orte& orte,
                                   platform::Belegungen& belegungen, const AuslieferungenBeenden& beenden) {
  for (int versuch = 1;; ++versuch) {
    HandlerAntwort antwort = loesche_lokal(datei, ordner, art, orte, belegungen);
    // Only 423 is worth another try; success, 403, 409 and 500 return at once, with no delivery
    // cut off. With 8 tries there are 7 pauses of 250 ms, so a file that stays held is answered
    // after about 1.75 s.
    if (antwort.status != 423 || versuch == LOESCHEN_VERSUCHE) return antwort;
    // The callback may be empty; then the loop only waits for the holds to end.
    if (beenden) beenden(datei);
    std::this_thread::sleep_for(LOESCHEN_PAUSE);
  }
}

HandlerAntwort videos_loeschen(const nlohmann::json& koerper, const Orte& orte, platform::Belegungen& belegungen,
                               const AuslieferungenBeenden& beenden) {
  const std::string file = text_feld(koerper, "file");
  const fs::path ordner = orte.get_videos_dir();
  const auto ziel = benannte_datei(ordner, file);
  if (!ziel) return handler_fehler(404, "Video nicht gefunden: " + file);
  HandlerAntwort antwort = loesche_video_offen(*ziel, ordner, loeschart_aus(koerper), orte, belegungen, beenden);
  // Runs only after a success, because the previews are without a recording only once the file has
  // gone.
  if (antwort.status == 200) raeume_vorschau(orte);
  return antwort;
}

HandlerAntwort highlights_loeschen(const nlohmann::json& koerper, const Orte& orte, platform::Belegungen& belegungen) {
  const std::string file = text_feld(koerper, "file");
  const fs::path ordner = orte.get_highlights_dir();
  const auto ziel = benannte_datei(ordner, file);
  if (!ziel) return handler_fehler(404, "Highlight-Video nicht gefunden: " + file);
  std::vector<fs::path> begleiter;
  // The ending is added to the whole file name, so the companions of "spiel.mp4" keep the ".mp4"
  // inside their names.
  for (std::string_view ende : BEGLEIT_ENDUNGEN) begleiter.push_back(ziel->string() + std::string(ende));
  return loesche_lokal(*ziel, ordner, loeschart_aus(koerper), orte, belegungen, begleiter);
}

}  // namespace fieldreel::library
