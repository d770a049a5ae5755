#pragma once
// Pictures sent as data addresses ("data:image/png;base64,…"). Pure.

#include <optional>
#include <string>
#include <string_view>

namespace fieldreel::render {

// Standard Base64 (blanks and line breaks skipped, "=" padding optional);
// nullopt on any other character, a misplaced "=" or a dangling last character.
std::optional<std::string> base64_lesen(std::string_view text);

// The bytes of a data address: everything after its first comma read as
// Base64; nullopt without a comma, on bad Base64 or when nothing is left.
std::optional<std::string> daten_adresse_bytes(std::string_view adresse);

}  // namespace fieldreel::render
