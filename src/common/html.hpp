#pragma once
// HTML escaping for text placed into a page. Pure; thread-safe.

#include <string>
#include <string_view>

namespace fieldreel {

// Whether the single quote is escaped too: error pages and folder listings put
// text only between tags and into double-quoted attributes; a filled-in
// template may hold single-quoted attributes as well.
enum class Apostroph { bleibt, maskiert };

// The text with &, <, > and " written as HTML entities, and ' as "&#x27;" when
// asked. Bytes are copied as they are otherwise (UTF-8 stays UTF-8).
std::string html_maskiert(std::string_view text, Apostroph apostroph = Apostroph::bleibt);

}  // namespace fieldreel
