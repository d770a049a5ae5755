#pragma once
// The file name of a new highlight video in the highlights folder: a match
// video is "Highlights_" + label + "_" + YYYYMMDD_HHMMSS + ".mp4" (with "_2",
// "_3", … before ".mp4" while the name or its working name exists); a personal
// video is "Persoenlich_" + date + "_" + four random characters + ".mp4" and
// never names the player. Reads only whether files exist; thread-safe, but two
// jobs choosing a name in the same folder at once may choose the same one
// (the job queue runs one render at a time).

#include <ctime>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace fieldreel::render {

// The characters a personal name draws from (no l, o, 0 or 1).
inline constexpr std::string_view PERSOENLICH_ZEICHEN = "abcdefghijkmnpqrstuvwxyz23456789";

// The label as it appears in a name: runs of characters outside A–Z, a–z, 0–9,
// "_" and "-" become one "_", "_" is trimmed from both ends, empty gives "Match".
std::string label_fuer_namen(std::string_view label);

// RENDER_ARBEITS_PRAEFIX + name.
std::string arbeitsname(const std::string& name);

// The match video's name for the request's label (EinzelAnfrage::match_label) at
// the local time `jetzt`.
std::string _ergebnis_name(std::string_view label, const std::filesystem::path& ordner,
                           std::time_t jetzt = std::time(nullptr));

// Draws a whole number below `grenze`; the default reads the system's
// cryptographically strong random source.
using Zufall = std::function<unsigned(unsigned grenze)>;
unsigned starker_zufall(unsigned grenze);

// The personal video's name: the date is the first of the request's `datum` and
// the first game's `datum` that begins with a valid ISO date, else today's local date.
std::string persoenlich_name(const nlohmann::json& anfrage, const std::filesystem::path& ordner,
                             std::time_t jetzt = std::time(nullptr), const Zufall& zufall = starker_zufall);

}  // namespace fieldreel::render
