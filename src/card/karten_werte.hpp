#pragma once
// The single values of a camera card as the interface gets them: start times,
// team crests, scores and sizes, and the remote-control marks of a recording.
// Pure functions of JSON values and texts; thread-safe; never throw except
// std::bad_alloc.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace fieldreel::card {

inline constexpr std::size_t WAPPEN_MAX_ZEICHEN = 270000;
inline constexpr std::size_t MARKEN_MAX = 200;
inline constexpr double MARKEN_ABSTAND_S = 3.0;

// A time text beginning (after white space) with year-month-day, a blank or "T"
// and hours:minutes:seconds (month 1..12, day 1..31, hour < 24, minute < 60,
// second < 61) as "YYYY-MM-DDTHH:MM:SS"; anything else, including values that
// are not texts, gives nullopt. What follows the seconds is ignored.
std::optional<std::string> karten_zeit(const nlohmann::json& wert);
std::optional<std::string> karten_zeit_text(std::string_view text);

// The start time in a camera file name "VID_YYYYMMDD_HHMMSS…" (prefix in any
// case), through the same check.
std::optional<std::string> zeit_aus_name(std::string_view name);

// A crest as a data URL: a non-empty Base64 text of at most WAPPEN_MAX_ZEICHEN
// characters beginning with "/9j/" (JPEG) or "iVBOR" (PNG); else nullopt.
std::optional<std::string> wappen_url(const nlohmann::json& wert);

// A whole number >= 0 (an integer, or a finite number without fraction; never a
// boolean); else nullopt.
std::optional<std::uint64_t> ganze_zahl(const nlohmann::json& wert);

// A number that is not a boolean, as double; else nullopt.
std::optional<double> zahl(const nlohmann::json& wert);

// The times sorted; a time less than abstand_s after the last kept one is
// dropped, and at most MARKEN_MAX are kept. 64, 65, 70, 200 with 3 s give 64, 70, 200.
std::vector<double> marken_verdichten(std::vector<double> zeiten, double abstand_s = MARKEN_ABSTAND_S);

// The mark times of a mark file's content: a list of {"type", "time"} objects
// or a single such object. Entries that are no objects, of type "start", or
// whose time is no number >= 0 are skipped; the rest goes through marken_verdichten.
std::vector<double> marken_aus_json(const nlohmann::json& inhalt);

}  // namespace fieldreel::card
