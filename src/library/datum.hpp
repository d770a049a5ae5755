#pragma once
// Changing a recording's date (POST /api/videos/datum): the date the list shows
// is the modification time, so the recording and its upload versions get noon
// of the chosen day as access and modification time.
// Thread-safe (no shared state). All or nothing: when one time cannot be set,
// the times already changed are put back. Never throws on bad input.

#include <ctime>
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>

#include "common/antwort.hpp"
#include "common/orte.hpp"

namespace fieldreel::library {

// Body {file, datum}. 200 {ok, files}; 404 "Video nicht gefunden."; 400 "Datum
// bitte als JJJJ-MM-TT angeben." for what is no calendar date, 400 "Das Datum
// muss zwischen dem 1.1.1970 und dem 31.12.2200 liegen." for one outside those
// days (nothing is changed then); 500 when a time cannot be set.
HandlerAntwort videos_datum(const nlohmann::json& koerper, const Orte& orte);

// 12:00 local time of a date written "JJJJ-MM-TT"; nullopt unless the whole text
// is such a date of the calendar from 1970-01-01 to 2200-12-31 (the file clock
// holds no later time safely).
std::optional<std::time_t> mittag_des_tages(std::string_view datum);

}  // namespace fieldreel::library
