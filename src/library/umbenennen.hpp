#pragma once
// The rename routes: a recording is renamed together with all its upload
// versions (POST /api/videos/rename), a highlight video together with its
// companion files (POST /api/highlights/rename).
//
// A rename is all or nothing: when one step fails, the steps already done are
// undone, so a recording never ends up with some of its copies under the old
// stem and some under the new one, and a highlight video never apart from its
// music credit. A rename cut off by a kill is undone at the next start
// (library/umbenennen_vermerk.hpp). A new name is refused when it equals another
// file's name apart from letter case: the recordings may later be copied to a
// volume that ignores letter case (USB stick, cloud folder), where the two would
// collide. A change of letter case of the file's own name is allowed.
//
// A file in use (a player streams it, a job reads it: platform/belegungen.hpp)
// is not renamed: 423, nothing touched. Linux would rename it under the reader.
//
// Thread-safe (no shared state but the registry of files in use; the folders
// are shared with workers without a lock, every step works on whole files).
// Handlers never throw on bad input;
// std::filesystem errors while listing a folder propagate to the caller.

#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "common/antwort.hpp"
#include "common/orte.hpp"
#include "library/in_benutzung.hpp"
#include "platform/belegungen.hpp"

namespace fieldreel::library {

inline constexpr const char* UMBENENNEN_FEHLGESCHLAGEN = "Umbenennen fehlgeschlagen: ";

// Pairs of old and new file names (plain names in the video folder).
using Umbenennungen = std::vector<std::pair<std::string, std::string>>;

// Told the pairs after a successful rename of recordings, so that the
// upload-version queue follows. An exception it throws is logged, not answered.
using FassungenUmbenennen = std::function<void(const Umbenennungen&)>;

// One rename step that must not replace an existing file.
using Umbenenner = std::function<std::error_code(const std::filesystem::path& alt, const std::filesystem::path& neu)>;

// POST /api/videos/rename, body {file, newName}. 200 {ok, renamed, canonicalFrom,
// canonicalTo}; 400 (name rule; a stem ending in "_HD" or "_HD (n)", which
// would pass for an upload version), 404 "Video nicht gefunden.", 409 "<name>"
// existiert bereits., 423/500 when a rename step fails (all undone; the answer
// gives the German reason, the log the system's text); 423 with nothing
// renamed when one of the files is in use (belegungen).
HandlerAntwort videos_umbenennen(const nlohmann::json& koerper, const Orte& orte, platform::Belegungen& belegungen,
                                 const FassungenUmbenennen& fassungen_umbenennen = {});
// The same with the rename step given (the route uses umbenennen_ohne_ersetzen).
HandlerAntwort videos_umbenennen(const nlohmann::json& koerper, const Orte& orte, platform::Belegungen& belegungen,
                                 const FassungenUmbenennen& fassungen_umbenennen, const Umbenenner& umbenenner);

// POST /api/highlights/rename, body {file, newName}. 200 {ok, file}; 400, 404
// "Highlight-Video nicht gefunden: <file>", 409, 423/500 (all undone; 423
// with nothing renamed when the video or a companion is in use).
HandlerAntwort highlights_umbenennen(const nlohmann::json& koerper, const Orte& orte,
                                     platform::Belegungen& belegungen);
// The same with the rename step given, used for the video and each companion
// (a name of its own, so that the route table can name the route's handler).
HandlerAntwort highlights_umbenennen_mit_schritt(const nlohmann::json& koerper, const Orte& orte,
                                                 platform::Belegungen& belegungen, const Umbenenner& umbenenner);

}  // namespace fieldreel::library
