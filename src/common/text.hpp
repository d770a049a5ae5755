#pragma once
// Small locale-free text helpers. Nothing here looks at the process locale:
// GTK sets it from the environment, and a German LC_NUMERIC would turn "29.97"
// into "29,97" in every ffmpeg argument.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace fieldreel {

std::string_view trimmen(std::string_view text);
std::string klein(std::string_view ascii_text);  // ASCII letters only

// The value of a hexadecimal digit (either letter case), or -1 for any other character.
int hex_ziffer_wert(char zeichen);
inline bool ist_hex_ziffer(char zeichen) { return hex_ziffer_wert(zeichen) >= 0; }

// Decimal text of a number without locale ("5.005"); nachkommastellen < 0 gives
// the shortest text that reads back to the same double.
std::string zahl_text(double wert, int nachkommastellen = -1);

// Reads a whole unsigned decimal number; nullopt on anything else or on overflow.
std::optional<std::uint64_t> lies_u64(std::string_view text);
// Reads a whole signed decimal number ("-2002"); nullopt on anything else or on overflow.
std::optional<std::int64_t> lies_i64(std::string_view text);
// Reads a decimal number like "29.97" without locale; nullopt unless the whole text is one.
std::optional<double> lies_double(std::string_view text);

// Reads a whole file; nullopt when it cannot be opened or read.
std::optional<std::string> datei_lesen(const std::string& pfad);

bool ist_gueltiges_utf8(std::string_view text);

// Number of code points of a UTF-8 text; a byte that does not start a valid
// sequence counts as one character of its own.
std::size_t anzahl_zeichen_utf8(std::string_view text);

// Simple Unicode case folding for comparing names without letter case: ASCII,
// Latin-1 (Ä Ö Ü and the other accented letters), Latin Extended-A, Greek and
// Cyrillic capitals map to their small letters; capital sharp s (U+1E9E) folds to
// ß, and ß stays ß (one code point per code point, as case-insensitive file
// systems compare). Bytes that are not valid UTF-8 pass through unchanged.
std::string falte_gross_klein(std::string_view text);
// Whether two texts are equal apart from letter case (falte_gross_klein of both).
bool gleich_ohne_gross_klein(std::string_view a, std::string_view b);

// The text with every byte that is not part of a valid UTF-8 sequence written as
// "\xHH": safe to put into a log line or a JSON text.
std::string utf8_sicher(std::string_view text);

// The text with every byte sequence that is not UTF-8 replaced by U+FFFD (one
// replacement per maximal ill-formed sequence, as decoders do).
std::string utf8_ersetzen(std::string_view bytes);

}  // namespace fieldreel
