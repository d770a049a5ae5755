#pragma once
// The SHA-256 digest of bytes, as the names of stored music and the checks of
// downloaded tracks use it. Pure; thread-safe; never throws (an exhausted heap
// aside).

#include <string>
#include <string_view>

namespace fieldreel {

// 64 lower-case hexadecimal digits.
std::string sha256_hex(std::string_view bytes);

// Whether text is 64 lower-case hexadecimal digits (the form sha256_hex gives).
bool ist_sha256_hex(std::string_view text);

}  // namespace fieldreel
