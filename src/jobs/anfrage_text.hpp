#pragma once
// Small helpers of the render request checks: reading members of a JSON
// object, Unicode-aware trimming and character counts, and the error answers.
// Pure; thread-safe.

#include <cstddef>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "common/antwort.hpp"

namespace fieldreel::jobs {

// The member, or a null value when it is missing or objekt is not an object.
const nlohmann::json& mitglied(const nlohmann::json& objekt, std::string_view schluessel);
// Present and not null.
bool ist_vorhanden(const nlohmann::json& objekt, std::string_view schluessel);

// The text with Unicode white space (as in the interface's trim) cut off both ends.
std::string_view trimmen_unicode(std::string_view text);
// Whether the text has a character that is not white space.
bool hat_sichtbares_zeichen(std::string_view text);
// Number of characters (code points) of a UTF-8 text.
std::size_t zeichen(std::string_view text);

// The text of a request value: a text as it is, null as empty, anything else as JSON.
std::string text_von(const nlohmann::json& wert);

// {"error": text, "fehlerCode": code} with the status.
HandlerAntwort fehler_mit_code(int status, std::string text, std::string code);

}  // namespace fieldreel::jobs
