#pragma once
// Small helpers of the render request checks: presence of a member,
// Unicode-aware trimming and character counts, the text of a request value.
// Pure; thread-safe.

#include <cstddef>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "common/antwort.hpp"
#include "common/json_zugriff.hpp"

namespace fieldreel::jobs {

// Present and not null (mitglied: common/json_zugriff.hpp).
bool ist_vorhanden(const nlohmann::json& objekt, std::string_view schluessel);

// The text with Unicode white space (as in the interface's trim) cut off both ends.
std::string_view trimmen_unicode(std::string_view text);
// Whether the text has a character that is not white space.
bool hat_sichtbares_zeichen(std::string_view text);
// Number of characters (code points) of a UTF-8 text.
std::size_t zeichen(std::string_view text);

// The text of a request value: a text as it is, null as empty, anything else as JSON.
std::string text_von(const nlohmann::json& wert);

}  // namespace fieldreel::jobs
