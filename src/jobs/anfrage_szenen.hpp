#pragma once
// The sections a render request would cut, for the answers that preview a
// render without starting it (the music feasibility, the highlight's length):
// the render's own scene functions on the probed recordings — szenen_fuer with
// the sponsor cards placed as the render places them for the file form,
// szenen_mehrquellen along the virtual axis with the photo and sponsor cards of
// mehrquellen_karten for the games form — so that every preview sees the
// sections the render will cut.
//
// Thread-safe; probes through the shared probe cache.

#include <filesystem>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/antwort.hpp"
#include "common/orte.hpp"
#include "ffmpeg/quellen_probe.hpp"
#include "scenes/szenen_objekt.hpp"

namespace fieldreel::jobs {

// The answer 500 "Das Video ließ sich nicht lesen (<text>)." with the code
// narrowed to the job codes (render_fehler where none is given).
HandlerAntwort video_nicht_lesbar(std::string_view text, std::string_view code);

// The recordings a request names, inside the video folder: the games form's
// files after its check (with `umfang` optional; a refusal is that check's
// answer), or the file form's `src` (missing: 404 "Video nicht gefunden: <src>").
std::variant<std::vector<std::filesystem::path>, HandlerAntwort> anfrage_aufnahmen(const nlohmann::json& koerper,
                                                                                    const Orte& orte);

// The scenes object of the request `koerper` on its `aufnahmen` (from
// anfrage_aufnahmen), or the answer 500 "Das Video ließ sich nicht lesen
// (<text>)." (the failure's code narrowed to the job codes) when a probe or
// the scenes fail.
std::variant<szenen::SzenenObjekt, HandlerAntwort> anfrage_szenen(const nlohmann::json& koerper,
                                                                  const std::vector<std::filesystem::path>& aufnahmen,
                                                                  const Orte& orte, ffmpeg::ProbeCache& proben);

}  // namespace fieldreel::jobs
