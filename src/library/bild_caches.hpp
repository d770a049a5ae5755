#pragma once
// The local caches of match photos (Fotos/<game id>/<photo id>.jpg) and
// sponsor logos (Sponsoren/<sponsor id>.png), filled from signed addresses of
// the object store, and their clean-up of entries unused for 30 days.
//
// The routes run on request threads without locks: two requests for one file
// may load it at the same time, each into its own ".teil" file, and the last
// complete replace wins. A file's modification time is when it was last
// prepared or used (a photo) or downloaded (a logo). Logs name the id, the
// host and the kind of failure, never the address (it carries a signature).

#include <chrono>
#include <cstddef>

#include <nlohmann/json.hpp>

#include "common/antwort.hpp"
#include "common/einstellungen.hpp"
#include "common/orte.hpp"
#include "library/abruf_optionen.hpp"

namespace fieldreel::library {

inline constexpr std::size_t FOTOS_MAX = 20;
inline constexpr int FOTO_CACHE_TAGE = 30;
inline constexpr int SPONSOR_CACHE_TAGE = 30;

// POST /api/fotos/bereitlegen {spielId, fotos: [{id, url}]} → 200 {pfade}.
// Every address is checked before anything is fetched (400 "foto_adresse");
// a photo already cached with the JPEG signature is not fetched again but
// gets a new time; the first photo that fails answers 502 "foto_laden" with
// `foto`, the ones before it stay cached. A folder that cannot be made: 500.
HandlerAntwort fotos_bereitlegen(const nlohmann::json& koerper, const Orte& orte, Einstellungen& einstellungen,
                                 const AbrufOptionen& abruf);

// POST /api/sponsoren/bereitlegen {sponsorId, url?} → 200 {pfad, ausCache,
// dataUrl}. With a url the logo is always downloaded, and a fresh cached copy
// (a PNG of at most 1 MiB and 1 to 4096 pixels a side, at most 30 days old)
// answers only when that fails; without one only the cache is asked (404
// "sponsor_logo_fehlt"). A failed download without a fresh copy: 422
// "sponsor_logo_format" for a wrong size or kind, else 502 "sponsor_logo_laden".
HandlerAntwort sponsor_logo_bereitlegen(const nlohmann::json& koerper, const Orte& orte, Einstellungen& einstellungen,
                                        const AbrufOptionen& abruf);

// Deletes ".jpg" and ".teil" files (letter case ignored) older than 30 days in
// each game folder of Fotos, then the game folders left empty; the number of
// files deleted. Nothing is created; failures on single files are skipped.
std::size_t raeume_foto_cache(const Orte& orte,
                              std::chrono::system_clock::time_point jetzt = std::chrono::system_clock::now());
// Deletes ".png" and ".teil" files older than 30 days in Sponsoren.
std::size_t raeume_sponsor_cache(const Orte& orte,
                                 std::chrono::system_clock::time_point jetzt = std::chrono::system_clock::now());

}  // namespace fieldreel::library
