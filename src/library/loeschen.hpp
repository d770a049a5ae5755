#pragma once
// Deleting recordings and highlight videos (POST /api/videos/delete and
// /api/highlights/delete): a file goes into the desktop's trash by one rename
// (platform/papierkorb.hpp), so the coach can undo it; a file on a drive
// without that trash is refused with 409 and `papierkorbFehlt`, and the page
// asks before it repeats the request with `endgueltig` true. Only files of the
// expected kinds strictly inside the expected folder are ever deleted, and a
// file in use (platform/belegungen.hpp) is refused with 423, touching nothing.
//
// Thread-safe (no shared state beyond the registry of holds). Handlers never
// throw on bad input; every refusal leaves the file where it was.

#include <array>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <system_error>

#include <nlohmann/json.hpp>

#include "common/antwort.hpp"
#include "common/orte.hpp"
#include "platform/belegungen.hpp"

namespace fieldreel::library {

// The endings of files that may be deleted, letter case ignored: the video
// extensions and the two companions of a highlight video.
inline constexpr std::array<std::string_view, 7> ERLAUBTE_ENDUNGEN = {".mp4", ".mov", ".mkv", ".avi",
                                                                      ".webm", ".musik.json", ".lizenz.json"};

inline constexpr int LOESCHEN_VERSUCHE = 8;
inline constexpr std::chrono::milliseconds LOESCHEN_PAUSE{250};

inline constexpr const char* NICHT_LOESCHBAR = "Diese Datei darf hier nicht gelöscht werden.";
inline constexpr const char* PAPIERKORB_FEHLT = "Für dieses Laufwerk gibt es keinen Papierkorb.";
inline constexpr const char* LOESCHEN_FEHLGESCHLAGEN = "Löschen fehlgeschlagen: ";

// Whether a deletion goes into the trash or is permanent.
enum class Loeschart { papierkorb, endgueltig };

// How removing one file ended.
enum class Loeschfolge {
  erledigt,
  nicht_erlaubt,    // not a file of an allowed kind strictly inside an allowed folder
  papierkorb_fehlt, // the file's drive has no trash; nothing was deleted
  in_benutzung,     // a player streams it or a job reads it
  systemfehler,     // see fehler
};

struct LoeschErgebnis {
  Loeschfolge folge = Loeschfolge::erledigt;
  std::error_code fehler;  // set for systemfehler only
};

// The real path (links resolved) of a regular file with an allowed ending that
// lies strictly inside one of the folders (each resolved too; letter case
// counts, as on the file system); nullopt otherwise.
std::optional<std::filesystem::path> pruefe_erlaubt(const std::filesystem::path& pfad,
                                                    std::span<const std::filesystem::path> ordner);

// Checks the file (pruefe_erlaubt with the one folder) and, unless it is in
// use, moves it into the trash of orte or deletes it permanently.
LoeschErgebnis entfernen(const std::filesystem::path& datei, const std::filesystem::path& ordner, Loeschart art,
                         const Orte& orte, platform::Belegungen& belegungen);

// The file, then each companion that exists (in order), each removed as by
// entfernen; a companion that cannot be removed so is deleted permanently (a
// companion must not outlive its video), and its failure never changes the
// answer. 200 {ok, papierkorb}; 403, 409 {error, papierkorbFehlt: true}, 423,
// 500 "Löschen fehlgeschlagen: <reason>." when the file itself fails (the
// companions are then left alone).
HandlerAntwort loesche_lokal(const std::filesystem::path& datei, const std::filesystem::path& ordner, Loeschart art,
                             const Orte& orte, platform::Belegungen& belegungen,
                             std::span<const std::filesystem::path> begleiter = {});

// Cuts off every delivery of a file to a player and returns how many there were.
using AuslieferungenBeenden = std::function<std::size_t(const std::filesystem::path& datei)>;

// loesche_lokal up to LOESCHEN_VERSUCHE times: after each 423 the file's
// deliveries are cut off and the next try waits LOESCHEN_PAUSE (no lock held).
// A file that a job holds stays held: 423 after the last try, nothing cancelled.
HandlerAntwort loesche_video_offen(const std::filesystem::path& datei, const std::filesystem::path& ordner,
                                   Loeschart art, const Orte& orte, platform::Belegungen& belegungen,
                                   const AuslieferungenBeenden& beenden);

// POST /api/videos/delete, body {file, endgueltig}: the last path component of
// file in the video folder, deleted by loesche_video_offen (permanently only
// when endgueltig is the JSON value true); after a 200 the previews and
// metadata files without recording are removed. 404 "Video nicht gefunden:
// <file>" when nothing of that name exists.
HandlerAntwort videos_loeschen(const nlohmann::json& koerper, const Orte& orte, platform::Belegungen& belegungen,
                               const AuslieferungenBeenden& beenden);

// POST /api/highlights/delete, body {file, endgueltig}: the highlight video with
// its music companion and clip note, one try (a highlight video that is
// playing answers 423; its deliveries are not cut off). 404
// "Highlight-Video nicht gefunden: <file>".
HandlerAntwort highlights_loeschen(const nlohmann::json& koerper, const Orte& orte, platform::Belegungen& belegungen);

}  // namespace fieldreel::library
