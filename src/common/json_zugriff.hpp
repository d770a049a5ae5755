#pragma once
// Reading members of JSON values that come from outside (request bodies,
// companion files, the settings file) without a type check at every step, and
// writing optional values into JSON answers. Pure; thread-safe; never throws.

#include <nlohmann/json.hpp>

#include <optional>
#include <string_view>

namespace fieldreel {

// The member, or a null value when it is missing or objekt is not an object.
// The reference lives as long as objekt (a null answer for the program's life),
// so chains such as mitglied(mitglied(a, "x"), "y") need no check in between.
const nlohmann::json& mitglied(const nlohmann::json& objekt, std::string_view schluessel);

// A switch that is on unless the member is exactly false: missing, null and a
// value that is no boolean leave it on, so a switch added later needs no
// migration of files written before.
bool schalter_an(const nlohmann::json& objekt, std::string_view schluessel);

// Whether the value is a text that is not empty.
bool ist_nicht_leerer_text(const nlohmann::json& wert);

// Two meanings of "a text or null", for two kinds of readers:
// the member when it is a text, the empty text included (a value passed on as
// it was written), else null;
nlohmann::json text_oder_null(const nlohmann::json& objekt, std::string_view schluessel);
// the member when it is a text that is not empty (an empty text counts as not
// given), else null.
nlohmann::json nicht_leerer_text_oder_null(const nlohmann::json& objekt, std::string_view schluessel);

// The value, or null when there is none.
template <typename T>
nlohmann::json oder_null(const std::optional<T>& wert) {
  return wert ? nlohmann::json(*wert) : nlohmann::json(nullptr);
}

}  // namespace fieldreel
