#pragma once
// Small locale-free text helpers. Nothing here looks at the process locale:
// GTK sets it from the environment, and a German LC_NUMERIC would turn "29.97"
// into "29,97" in every ffmpeg argument.

#include <charconv>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace fieldreel {

std::string_view trimmen(std::string_view text);
std::string klein(std::string_view ascii_text);  // ASCII letters only

inline bool ist_ziffer(char zeichen) { return zeichen >= '0' && zeichen <= '9'; }  // ASCII 0-9 only

// The value of a hexadecimal digit (either letter case), or -1 for any other character.
int hex_ziffer_wert(char zeichen);
inline bool ist_hex_ziffer(char zeichen) { return hex_ziffer_wert(zeichen) >= 0; }

// A UUID text: 8-4-4-4-12 hexadecimal digits of either letter case, the whole text.
bool ist_uuid_text(std::string_view text);

// Decimal text of a number without locale ("5.005"); nachkommastellen < 0 gives
// the shortest text that reads back to the same double.
std::string zahl_text(double wert, int nachkommastellen = -1);

// Reads a whole decimal number of type Zahl (an integer, or double as in "29.97")
// without locale, as std::from_chars reads it: nullopt unless the whole text is
// one such number, and on overflow. "-" only where Zahl has a sign; no white
// space, no "+".
template <class Zahl>
std::optional<Zahl> lies_zahl(std::string_view text) {
  if (text.empty()) return std::nullopt;
  Zahl wert{};
  const auto [ende, fehler] = std::from_chars(text.data(), text.data() + text.size(), wert);
  if (fehler != std::errc{} || ende != text.data() + text.size()) return std::nullopt;
  return wert;
}
// The three kinds every caller reads ("1048576", "-2002", "29.97").
inline std::optional<std::uint64_t> lies_u64(std::string_view text) { return lies_zahl<std::uint64_t>(text); }
inline std::optional<std::int64_t> lies_i64(std::string_view text) { return lies_zahl<std::int64_t>(text); }
inline std::optional<double> lies_double(std::string_view text) { return lies_zahl<double>(text); }

// The lines of a text that ends lines with "\n" (files, ffmetadata): a "\r"
// just before the "\n" is dropped, a lone "\r" stays in its line. What follows
// the last "\n" is a line too, even when empty, so "" gives one empty line and
// "a\n" gives "a" and "".
std::vector<std::string_view> zeilen_von(std::string_view text);
// The lines of console output, where "\r" also ends a line (ffmpeg rewrites its
// status line with "\r"): every "\r" and every "\n" ends one, so "\r\n" leaves
// an empty line between. Nothing after the last end is a line: "" gives none.
std::vector<std::string_view> konsolen_zeilen(std::string_view text);

// Reads a whole regular file; nullopt when it cannot be opened or read, or is
// no regular file (a FIFO there is refused at once instead of blocking). The
// descriptor is close-on-exec, so a child started meanwhile by another thread
// does not inherit it; for a bound on the size use begrenzt_lesen.
std::optional<std::string> datei_lesen(const std::string& pfad);

// One decoded code point: its value and byte length; laenge 0 when the bytes at
// the position are no valid UTF-8 sequence (overlong forms, surrogates and
// values past U+10FFFF included).
struct Codepunkt {
  char32_t wert = 0;
  std::size_t laenge = 0;
};
// The code point that starts at byte i (i < text.size()).
Codepunkt lies_codepunkt(std::string_view text, std::size_t i);
// Appends the UTF-8 bytes of a code point (at most U+10FFFF).
void schreibe_utf8(std::string& ziel, char32_t wert);

// White space as Unicode counts it, with the separators 28-31: the blank,
// controls 9-13 and 28-31, U+0085, U+00A0, U+1680, U+2000-U+200A, U+2028,
// U+2029, U+202F, U+205F and U+3000.
bool ist_unicode_leerraum(char32_t zeichen);

// The text without Unicode white space (ist_unicode_leerraum) and byte-order
// marks (U+FEFF) at either end: what a name typed or pasted by a person may
// carry unseen. Bytes that are no valid UTF-8 are kept.
std::string_view unicode_trimmen(std::string_view text);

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
// Percent-encodes every byte except the unreserved ones (letters, digits, "-",
// "_", ".", "~") as %XX with upper-case hex digits; "/" stays when asked to.
enum class Schraegstrich { bleibt, kodiert };
std::string prozent_kodiert(std::string_view text, Schraegstrich schraegstrich);
// Percent-decodes bytewise; an escape that is not "%" and two hex digits stays
// as written. How a "+" is read: as itself (paths, headers) or as a space (HTML
// form values). The result may be any bytes; callers that need text check it.
enum class Plus { bleibt, leerzeichen };
std::string prozent_dekodiert(std::string_view text, Plus plus = Plus::bleibt);

// Control characters of names and titles: U+0000..U+001F, U+007F..U+009F and
// the line and paragraph separators U+2028, U+2029.
bool ist_steuerzeichen(char32_t zeichen);
// Whether valid UTF-8 text holds a control character (ist_steuerzeichen);
// bytes that are no valid UTF-8 count as one.
bool hat_steuerzeichen_utf8(std::string_view text);

// Whether text ends in ende apart from letter case (as gleich_ohne_gross_klein).
bool endet_ohne_gross_klein(std::string_view text, std::string_view ende);

// The tail of a long output for an error text, never starting inside a UTF-8
// sequence. letzte_zeichen_utf8 keeps the last `zeichen` characters (a byte that
// is not a continuation byte starts one); letzte_bytes_utf8 keeps at most
// `max_bytes` bytes and drops the continuation bytes at the cut.
std::string_view letzte_zeichen_utf8(std::string_view text, std::size_t zeichen);
// The head of a text of at most `zeichen` characters, counted as
// letzte_zeichen_utf8 counts them, never ending inside a UTF-8 sequence.
std::string_view erste_zeichen_utf8(std::string_view text, std::size_t zeichen);
std::string_view letzte_bytes_utf8(std::string_view text, std::size_t max_bytes);

// The text with every byte that is not part of a valid UTF-8 sequence written as
// "\xHH": safe to put into a log line or a JSON text.
std::string utf8_sicher(std::string_view text);

// The text with every byte sequence that is not UTF-8 replaced by U+FFFD (one
// replacement per maximal ill-formed sequence, as decoders do).
std::string utf8_ersetzen(std::string_view bytes);

}  // namespace fieldreel
