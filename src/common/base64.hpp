#pragma once
// Reading and writing standard Base64 (letters, digits, "+", "/", "=" padding). Pure.

#include <optional>
#include <string>
#include <string_view>

namespace fieldreel {

// How forgiving the reading is. nachsichtig: blanks and line breaks are
// skipped and the "=" padding may be missing (pictures pasted by hand).
// streng: only the alphabet, the length a multiple of four, and at most two
// "=" at the very end (a value that must be exactly what a browser wrote).
enum class Base64Art { nachsichtig, streng };

// The bytes, or nullopt on any other character, a misplaced "=" or a dangling
// last character (and, when streng, on anything the strict form forbids).
std::optional<std::string> base64_lesen(std::string_view text, Base64Art art = Base64Art::nachsichtig);

// The strict form of bytes: padded with "=", no line breaks.
std::string base64_schreiben(std::string_view bytes);

}  // namespace fieldreel
