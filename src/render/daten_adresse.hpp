#pragma once
// Pictures sent as data addresses ("data:image/png;base64,…"). Pure.

#include <optional>
#include <string>
#include <string_view>

namespace fieldreel::render {

// The bytes of a data address: everything after its first comma read as
// forgiving Base64 (common/base64.hpp); nullopt without a comma, on bad Base64 or when nothing is left.
std::optional<std::string> daten_adresse_bytes(std::string_view adresse);

}  // namespace fieldreel::render
