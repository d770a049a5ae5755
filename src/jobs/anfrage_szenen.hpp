#pragma once
// The sections a render request would cut from its recording, for the answers
// that preview a render without starting it (the music feasibility, the
// highlight's length): the render's own szenen_fuer on the probed recording,
// with the sponsor cards placed as the render places them, so that every
// preview sees the sections the render will cut.
//
// Thread-safe; probes through the shared probe cache.

#include <filesystem>
#include <string_view>
#include <variant>

#include <nlohmann/json.hpp>

#include "common/antwort.hpp"
#include "common/orte.hpp"
#include "ffmpeg/quellen_probe.hpp"
#include "scenes/szenen_objekt.hpp"

namespace fieldreel::jobs {

// The answer 500 "Das Video ließ sich nicht lesen (<text>)." with the code
// narrowed to the job codes (render_fehler where none is given).
HandlerAntwort video_nicht_lesbar(std::string_view text, std::string_view code);

// The scenes object of the file-form request `koerper` on `aufnahme`, or the
// answer 500 "Das Video ließ sich nicht lesen (<text>)." (the failure's code
// narrowed to the job codes) when the probe or the scenes fail.
std::variant<szenen::SzenenObjekt, HandlerAntwort> anfrage_szenen(const nlohmann::json& koerper,
                                                                  const std::filesystem::path& aufnahme,
                                                                  const Orte& orte, ffmpeg::ProbeCache& proben);

}  // namespace fieldreel::jobs
