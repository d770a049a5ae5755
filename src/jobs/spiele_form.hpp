#pragma once
// The checks of the games form of a render request (one game with several
// files, or several games of a competition) and of its scene selection,
// personal clip and photo choice. Each check answers the first failing rule
// with its status and German answer, or nothing when the request passes.
// Thread-safe; only spiele_form_pruefen looks at the file system (whether the
// named recordings exist in the video folder).

#include <cstddef>
#include <filesystem>
#include <optional>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/antwort.hpp"

namespace fieldreel::jobs {

inline constexpr std::size_t SPIELE_MAX = 30;
inline constexpr std::size_t DATEIEN_MAX = 60;
inline constexpr std::size_t SZENEN_IDS_MAX = 200;
inline constexpr std::size_t SZENEN_ID_ZEICHEN_MAX = 100;
inline constexpr std::size_t FOTOS_MAX = 20;

// Whether a present `umfang` is required (the render route) or may be missing
// (feasibility check and sharing).
enum class UmfangPflicht { ja, nein };

// Either the first failure, or the recording paths, one per file object in
// request order (games in order, files in order), each the video folder joined
// with the last path component of the file's `src`.
std::variant<std::vector<std::filesystem::path>, HandlerAntwort> spiele_form_pruefen(
    const nlohmann::json& anfrage, UmfangPflicht umfang_pflicht, const std::filesystem::path& videos_ordner);

// Checks `szenenIds`, `persoenlich`, `spielerId` and the form of `fotos`; nothing
// when none of them is present or all pass, else a 400 answer.
std::optional<HandlerAntwort> auftrag_2006_pruefen(const nlohmann::json& anfrage);

// The recording of a name sent by the interface: the video folder joined with
// the last path component ("/" and "\" separate), or nullopt when that component
// is empty, names no regular file there, or holds a NUL byte. name_aus receives
// the component.
std::optional<std::filesystem::path> aufnahme_im_ordner(const std::string& gesendet,
                                                        const std::filesystem::path& videos_ordner,
                                                        std::string* name_aus = nullptr);

}  // namespace fieldreel::jobs
