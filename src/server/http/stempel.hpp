#pragma once
// The version stamp of the interface pages: own script and style-sheet addresses
// get "?v=<version>" appended, so that the web view loads them fresh after every
// update. Pure text functions; everything else in the page stays byte for byte.

#include <string>
#include <string_view>

namespace fieldreel::http {

// The stamp value: the version, or "0" when empty, percent-encoded so that only
// letters, digits, "_", "-", "~" and "." stay as they are.
std::string stempel_wert(std::string_view version);

// In every tag beginning with "<script" or "<link" (lower case, then a word
// boundary), the first src="..." or href="..." attribute before the tag's next ">"
// whose value is an own relative address ending in .js, .mjs or .css (no scheme,
// not "//" or "#" first, no "?", "#") gets "?v=" + stempel_wert(version) appended.
std::string oberflaeche_mit_version(std::string_view html, std::string_view version);

}  // namespace fieldreel::http
