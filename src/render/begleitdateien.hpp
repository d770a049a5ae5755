#pragma once
// The two JSON companions of a rendered highlight video in the highlights
// folder: the music companion file (which track, its credit, how the music was
// fitted) and the clip note (where the clip came from, identifiers only).
//
// Writing goes through a part file beside the target that is flushed and synced
// before it is renamed onto the final name, so a reader never meets a half
// file. Reading never fails: anything that is not a valid companion of the
// current format gives nullopt. A caller that must tell a missing file from a
// broken one checks whether the file exists. Thread-safe (no shared state);
// two writers of the same companion at once are the caller's business.

#include <array>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include <nlohmann/json.hpp>

#include "scenes/musik_config.hpp"

namespace fieldreel::render {

namespace fs = std::filesystem;

inline constexpr std::string_view SIDECAR_FORMAT = "fieldreel-musik-sidecar";
inline constexpr int SIDECAR_VERSION = 1;
inline constexpr std::string_view LIZENZ_SIDECAR_FORMAT = "fieldreel-lizenz-sidecar";
inline constexpr int LIZENZ_SIDECAR_VERSION = 1;
// The ending of a companion that is still being written.
inline constexpr std::string_view TEIL_ENDUNG = ".teil";

// The credit fields of a music companion file, in the order they are written.
inline constexpr std::array<std::string_view, 10> CREDIT_FELDER{
    "titel",      "kuenstler", "quelle_name",  "quelle_url",         "lizenz",
    "lizenz_kurz", "lizenz_url", "credit_text", "aenderungshinweis", "nennung_unterdrueckt"};

// video + MUSIK_BEGLEIT_ENDUNG and video + LIZENZ_BEGLEIT_ENDUNG (the full file name
// plus the ending; common/dateinamen.hpp).
fs::path sidecar_pfad(const fs::path& video);
fs::path lizenz_sidecar_pfad(const fs::path& video);
// The part file of a companion: its path plus ".teil".
fs::path teil_pfad(const fs::path& begleitdatei);

// "YYYY-MM-DDTHH:MM:SSZ" in UTC.
std::string utc_zeit_text(std::time_t zeitpunkt);

// Companion objects keep their members in the order they are written.
using GeordnetesJson = nlohmann::ordered_json;

// The music companion object. musik: the request's (normalised) music object;
// for own music its `eigen` object carries dateiname, sha256, start_s,
// rechte_bestaetigt_am and titel. plan: the music plan (ausrichtung, anker,
// treffer, abdeckung, einsatz, musik_ende). mix_cfg: the mix settings used
// (`ducking`, `original`). sync_cfg: the sync settings used.
GeordnetesJson sidecar_daten(const nlohmann::json& musik, const nlohmann::json& plan,
                             const nlohmann::json& mix_cfg, const szenen::MusikKonfig& sync_cfg,
                             std::time_t erstellt = std::time(nullptr));

// Writes the object as UTF-8 JSON (non-ASCII kept, indented by one space) as the
// whole content of pfad, flushed and synced to disk before returning. Throws
// std::system_error on any failure; a failed write may leave a partial file at
// pfad, which is why callers write to a part file.
void json_schreiben(const fs::path& pfad, const GeordnetesJson& objekt);
void json_schreiben(const fs::path& pfad, const nlohmann::json& objekt);

// Renames the part file onto ziel, replacing it in one step, and syncs the
// folder. On failure the part file is removed and the error returned.
std::error_code teil_einsetzen(const fs::path& teil, const fs::path& ziel);

// json_schreiben to ziel + ".teil", then teil_einsetzen. Throws std::system_error;
// on failure no part file stays behind and ziel is unchanged.
void json_sicher_schreiben(const fs::path& ziel, const GeordnetesJson& objekt);
void json_sicher_schreiben(const fs::path& ziel, const nlohmann::json& objekt);

// Removes any companion of either kind lying at the video's name (ignoring
// failures), so a stale file never describes a new video. Called before a video
// is published.
void begleitdateien_entfernen(const fs::path& video);

// The music companion object of the video, or nullopt unless the file is a
// readable JSON object of the right format and version with a non-empty text
// `track_id` and an object `credit`. Extra members are kept.
std::optional<nlohmann::json> lies_sidecar(const fs::path& video);

// The clip note object of the video, or nullopt unless readable with the right
// format and version.
std::optional<nlohmann::json> lies_lizenz_sidecar(const fs::path& video);

// The clip note object of a render request (file form or games form). sponsor_ids:
// the ids of the sponsors shown, in the order intro, outro, board logo; each
// non-empty id is written once. Never names a player.
GeordnetesJson lizenz_sidecar_daten(const nlohmann::json& anfrage, const std::vector<std::string>& sponsor_ids,
                                   std::time_t erstellt = std::time(nullptr));

// The members of a render request that lizenz_sidecar_daten reads, and nothing
// else: lizenz_sidecar_daten(lizenz_auszug(a), …) equals lizenz_sidecar_daten(a, …).
// A waiting job keeps this instead of the whole request, which may be large.
nlohmann::json lizenz_auszug(const nlohmann::json& anfrage);

// Writes the clip note of a published video. A failure is logged
// ("Zusammenschnitt: Lizenz-Vermerk nicht gespeichert (<kind>: <message>)"),
// leaves no part file and returns false; the video stays published.
bool lizenz_sidecar_schreiben(const fs::path& video, const nlohmann::json& anfrage,
                              const std::vector<std::string>& sponsor_ids);

}  // namespace fieldreel::render
