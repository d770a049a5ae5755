#pragma once
// The two API handlers of the camera card: finding cards and reading one.
// Plain functions of the parsed request and the services they use; they return
// the status and the JSON answer and never throw except std::bad_alloc.
//
// Search roots: besides the mounted volumes, the setting "kartenWurzeln" (a
// list of absolute folder paths) and the environment variable
// FIELDREEL_KARTEN_WURZELN (colon-separated) name extra folders to search.

#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "common/antwort.hpp"
#include "common/einstellungen.hpp"
#include "common/orte.hpp"

namespace fieldreel::card {

inline constexpr const char* KARTEN_WURZELN_EINSTELLUNG = "kartenWurzeln";

// GET /api/karte/finden: 200 {"wurzeln": [paths]}; any failure gives an empty list.
HandlerAntwort karte_finden_antwort(Einstellungen& einstellungen);

// POST /api/karte/lesen with the body {"wurzel"}: the root must be a non-empty
// absolute path of an existing folder, else 400 {"error": "Ordner nicht gefunden."};
// a body that is not an object gives 400 {"error": UNGUELTIGES_JSON}. Answers
// 200 with the card's content read against videos_dir (karte_lesen), or 500
// {"error": "Karte nicht lesbar: <reason>"} when the reading fails as a whole.
HandlerAntwort karte_lesen_antwort(const nlohmann::json& koerper, const std::filesystem::path& videos_dir);
// The same against the video folder of orte (no folder known when it cannot be made).
HandlerAntwort karte_lesen_antwort(const nlohmann::json& koerper, const Orte& orte);

}  // namespace fieldreel::card
