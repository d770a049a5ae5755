#pragma once
// The checks of the prepared files a render request names: the chosen photos
// (games form) and the sponsor choice with its logos (both forms). A passing
// request has its paths replaced by the checked real paths, so the renderer
// only ever opens files inside the caches. Each answers the first failing rule,
// or nothing when the request passes. Thread-safe; reads the file system only.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/antwort.hpp"
#include "render/sponsor_auswahl.hpp"

namespace fieldreel::jobs {

// The longest sponsor texts are the render's (render/sponsor_auswahl.hpp).
using render::SPONSOR_NAME_MAX;
using render::SPONSOR_TEXTZEILE_MAX;

// For every chosen photo id of `fotos` (in order): its entry in `fotos.pfade`,
// resolved to its real path, must lie inside the real photo cache folder (not
// created here), be named id + ".jpg" (letter case ignored), be a regular file
// and begin with FF D8 FF; else 400 "foto_fehlt" with `foto`. A passing photo's
// modification time is set to now (failures ignored). Afterwards `fotos.pfade`
// holds exactly the chosen ids with their real paths (an empty object when none
// is chosen, so no unchecked path reaches the renderer).
std::optional<HandlerAntwort> fotos_pfade_pruefen(nlohmann::json& anfrage, const std::filesystem::path& fotos_ordner);

// Checks `sponsor`: absent or null passes; the places vorspann, abspann, tafel
// that are not null must be objects with a `name` of 1 to 60 characters after
// trimming, a `textzeile` of at most 80 characters and a non-empty `logo`, when
// present ("sponsor_ungueltig"). Each `logo` must resolve to a file directly in
// the real sponsor cache folder named by a UUID with ".png" (letter case of the
// extension ignored) that is a PNG of 1 to 4096 pixels a side, the most the
// render draws ("sponsor_logo_fehlt" with `platz`), and is replaced by its real path. With at least one place,
// logo_ordner receives the real sponsor cache folder for the renderer.
std::optional<HandlerAntwort> sponsor_pfade_pruefen(nlohmann::json& anfrage,
                                                    const std::filesystem::path& sponsoren_ordner,
                                                    std::optional<std::filesystem::path>* logo_ordner = nullptr);

}  // namespace fieldreel::jobs
