/*
 * Trims, folds, counts, cuts, escapes and parses byte strings without consulting the locale.
 * Strict UTF-8 decoding rests on lies_codepunkt, which reports a bad sequence as length 0;
 * je_zeichen turns that into one callback per valid code point and one per stray byte, and
 * counting, folding and escaping are built on it. utf8_ersetzen scans by itself, since it must
 * know how far a broken sequence was still good. Functions that return views point into the
 * caller's buffer, which must outlive the result.
 */
#include "common/text.hpp"

#include <array>
#include <charconv>
#include <iterator>
#include <limits>

#include "common/datei.hpp"

namespace fieldreel {

std::string_view trimmen(std::string_view text) {
  constexpr std::string_view leer = " \t\r\n\f\v";
  const auto anfang = text.find_first_not_of(leer);
  // An empty or all-blank text ends here, so the second search is sure to find something and the
  // length below cannot wrap.
  if (anfang == std::string_view::npos) return {};
  const auto ende = text.find_last_not_of(leer);
  return text.substr(anfang, ende - anfang + 1);
}

std::string klein(std::string_view ascii_text) {
  std::string ergebnis(ascii_text);
  for (char& zeichen : ergebnis) {
    // Bytes of a UTF-8 sequence lie outside 'A' to 'Z' whether char is signed or not, so they pass
    // unchanged.
    if (zeichen >= 'A' && zeichen <= 'Z') zeichen = static_cast<char>(zeichen - 'A' + 'a');
  }
  return ergebnis;
}

int hex_ziffer_wert(char zeichen) {
  if (zeichen >= '0' && zeichen <= '9') return zeichen - '0';
  if (zeichen >= 'a' && zeichen <= 'f') return zeichen - 'a' + 10;
  if (zeichen >= 'A' && zeichen <= 'F') return zeichen - 'A' + 10;
  return -1;
}

std::string zahl_text(double wert, int nachkommastellen) {
  std::array<char, 64> puffer{};
  // Without a format to_chars picks the shorter of fixed and exponent notation, so 1e30 gives
  // "1e+30"; with a digit count the notation is fixed.
  std::to_chars_result ergebnis =
      nachkommastellen < 0
          ? std::to_chars(puffer.data(), puffer.data() + puffer.size(), wert)
          : std::to_chars(puffer.data(), puffer.data() + puffer.size(), wert, std::chars_format::fixed,
                          nachkommastellen);
  return std::string(puffer.data(), ergebnis.ptr);
}

std::vector<std::string_view> zeilen_von(std::string_view text) {
  std::vector<std::string_view> zeilen;
  for (;;) {
    const auto ende = text.find('\n');
    std::string_view zeile = text.substr(0, ende);
    if (zeile.ends_with('\r')) zeile.remove_suffix(1);
    zeilen.push_back(zeile);
    if (ende == std::string_view::npos) return zeilen;
    text.remove_prefix(ende + 1);
  }
}

std::vector<std::string_view> konsolen_zeilen(std::string_view text) {
  std::vector<std::string_view> zeilen;
  // The emptiness test comes before the push, so a line end at the very end adds no empty line:
  // "a\r\nb\n" gives "a", "" and "b".
  while (!text.empty()) {
    const auto ende = text.find_first_of("\r\n");
    zeilen.push_back(text.substr(0, ende));
    if (ende == std::string_view::npos) break;
    text.remove_prefix(ende + 1);
  }
  return zeilen;
}

std::optional<std::string> datei_lesen(const std::string& pfad) {
  std::string inhalt;
  // The largest size_t as the bound means no limit. On a non-zero result whatever reached inhalt
  // is dropped.
  if (begrenzt_lesen(pfad, std::numeric_limits<std::size_t>::max(), inhalt) != 0) return std::nullopt;
  return inhalt;
}


// The lead byte fixes the length and the first bits, each continuation byte adds six more, and
// only the finished value is checked for its range. E2 82 AC runs through 0x02 and 0x82 to 0x20AC,
// length 3.
Codepunkt lies_codepunkt(std::string_view text, std::size_t i) {
  const auto byte = static_cast<unsigned char>(text[i]);
  std::size_t laenge = 0;
  char32_t wert = 0;
  if (byte < 0x80) return {byte, 1};
  if ((byte & 0xE0) == 0xC0) {
    laenge = 2;
    wert = byte & 0x1F;
  } else if ((byte & 0xF0) == 0xE0) {
    laenge = 3;
    wert = byte & 0x0F;
  } else if ((byte & 0xF8) == 0xF0) {
    laenge = 4;
    wert = byte & 0x07;
  } else {
    return {};
  }
  // A sequence cut off by the end of the text is invalid; the test also keeps the loop below
  // inside the view.
  if (i + laenge > text.size()) return {};
  for (std::size_t k = 1; k < laenge; ++k) {
    const auto folge = static_cast<unsigned char>(text[i + k]);
    if ((folge & 0xC0) != 0x80) return {};
    wert = (wert << 6) | (folge & 0x3F);
  }
  // Indexed by length: the smallest value that needs that many bytes. C0 80 decodes to 0 with
  // length 2, which is below 0x80 and so refused as overlong. Lengths 0 and 1 do not get this far.
  constexpr std::array<char32_t, 5> kleinster{0, 0, 0x80, 0x800, 0x10000};
  if (wert < kleinster[laenge] || wert > 0x10FFFF || (wert >= 0xD800 && wert <= 0xDFFF)) return {};
  return {wert, laenge};
}

// The counterpart of lies_codepunkt: 0xE4 becomes C3 A4. The value is not checked, and a surrogate
// would come out as three bytes that lies_codepunkt refuses.
void schreibe_utf8(std::string& ziel, char32_t wert) {
  if (wert < 0x80) {
    ziel.push_back(static_cast<char>(wert));
  } else if (wert < 0x800) {
    ziel.push_back(static_cast<char>(0xC0 | (wert >> 6)));
    ziel.push_back(static_cast<char>(0x80 | (wert & 0x3F)));
  } else if (wert < 0x10000) {
    ziel.push_back(static_cast<char>(0xE0 | (wert >> 12)));
    ziel.push_back(static_cast<char>(0x80 | ((wert >> 6) & 0x3F)));
    ziel.push_back(static_cast<char>(0x80 | (wert & 0x3F)));
  } else {
    ziel.push_back(static_cast<char>(0xF0 | (wert >> 18)));
    ziel.push_back(static_cast<char>(0x80 | ((wert >> 12) & 0x3F)));
    ziel.push_back(static_cast<char>(0x80 | ((wert >> 6) & 0x3F)));
    ziel.push_back(static_cast<char>(0x80 | (wert & 0x3F)));
  }
}

bool ist_unicode_leerraum(char32_t c) {
  return c == 0x20 || (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x1F) || c == 0x85 || c == 0xA0 ||
         c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
         c == 0x205F || c == 0x3000;
}

namespace {

constexpr char32_t BYTEFOLGEMARKE = 0xFEFF;

bool ist_unsichtbarer_rand(Codepunkt zeichen) {
  // Length 0 marks invalid bytes; they count as visible, so trimming stops at them.
  return zeichen.laenge > 0 && (ist_unicode_leerraum(zeichen.wert) || zeichen.wert == BYTEFOLGEMARKE);
}

}  // namespace

std::string_view unicode_trimmen(std::string_view text) {
  while (!text.empty()) {
    const Codepunkt erstes = lies_codepunkt(text, 0);
    if (!ist_unsichtbarer_rand(erstes)) break;
    text.remove_prefix(erstes.laenge);
  }
  while (!text.empty()) {
    // The last code point starts at the last byte that is no continuation byte.
    std::size_t anfang = text.size() - 1;
    while (anfang > 0 && (static_cast<unsigned char>(text[anfang]) & 0xC0) == 0x80) --anfang;
    const Codepunkt letztes = lies_codepunkt(text, anfang);
    // The decoded length must reach exactly to the end. For "a", a blank and a stray 0x80 the step
    // back lands on the blank, whose length 1 leaves the stray byte over, so nothing is cut.
    if (!ist_unsichtbarer_rand(letztes) || anfang + letztes.laenge != text.size()) break;
    text.remove_suffix(letztes.laenge);
  }
  return text;
}

namespace {

// Tells capitals from small letters in blocks where the two alternate. Capitals are even in most
// of these runs but odd in those starting at 0x139, 0x179 and 0x4C1, hence the negated tests in
// falte.
bool gerade(char32_t wert) { return wert % 2 == 0; }

// Simple case folding of the scripts a coach's file names use.
char32_t falte(char32_t c) {
  if (c >= 'A' && c <= 'Z') return c + 32;
  if (c < 0x80) return c;
  // The micro sign leaves its block and becomes the Greek small mu, so that the two compare equal;
  // long s (0x17F) and final sigma (0x3C2) are joined to their ordinary letters in the same way.
  if (c == 0xB5) return 0x3BC;
  // 0xD7 is the multiplication sign, which sits among the capitals but has no small letter. Ä
  // (0xC4) becomes ä (0xE4).
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 32;
  if (c >= 0x100 && c <= 0x12F && gerade(c)) return c + 1;
  if (c >= 0x132 && c <= 0x137 && gerade(c)) return c + 1;
  if (c >= 0x139 && c <= 0x148 && !gerade(c)) return c + 1;
  if (c >= 0x14A && c <= 0x177 && gerade(c)) return c + 1;
  if (c == 0x178) return 0xFF;
  if (c >= 0x179 && c <= 0x17E && !gerade(c)) return c + 1;
  if (c == 0x17F) return 's';
  if (c == 0x386) return 0x3AC;
  if (c >= 0x388 && c <= 0x38A) return c + 37;
  if (c == 0x38C) return 0x3CC;
  if (c == 0x38E || c == 0x38F) return c + 63;
  if ((c >= 0x391 && c <= 0x3A1) || (c >= 0x3A3 && c <= 0x3AB)) return c + 32;
  if (c == 0x3C2) return 0x3C3;
  if (c >= 0x400 && c <= 0x40F) return c + 80;
  if (c >= 0x410 && c <= 0x42F) return c + 32;
  if (c >= 0x460 && c <= 0x481 && gerade(c)) return c + 1;
  if (c >= 0x48A && c <= 0x4BF && gerade(c)) return c + 1;
  // The small partner of 0x4C0 lies at the end of this run, at 0x4CF, which shifts the pairs in
  // between to odd capitals.
  if (c == 0x4C0) return 0x4CF;
  if (c >= 0x4C1 && c <= 0x4CE && !gerade(c)) return c + 1;
  if (c >= 0x4D0 && c <= 0x52F && gerade(c)) return c + 1;
  if (c >= 0x1E00 && c <= 0x1E95 && gerade(c)) return c + 1;
  if (c == 0x1E9E) return 0xDF;
  if (c >= 0x1EA0 && c <= 0x1EFF && gerade(c)) return c + 1;
  return c;
}

// Walks text once: gueltig(code point, its bytes) for each valid sequence,
// ungueltig(byte) for each byte that starts none (the walk then goes on with
// the next byte).
template <class Gueltig, class Ungueltig>
void je_zeichen(std::string_view text, Gueltig gueltig, Ungueltig ungueltig) {
  std::size_t i = 0;
  while (i < text.size()) {
    const Codepunkt punkt = lies_codepunkt(text, i);
    if (punkt.laenge == 0) {
      ungueltig(text[i]);
      // Moving on by one byte, not by the length the lead byte promised, lets a valid character
      // right behind a broken lead byte still be found.
      ++i;
      continue;
    }
    gueltig(punkt, text.substr(i, punkt.laenge));
    i += punkt.laenge;
  }
}

}  // namespace

// Walks by itself because je_zeichen has no way to stop at the first bad byte. An empty text is
// valid.
bool ist_gueltiges_utf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t laenge = lies_codepunkt(text, i).laenge;
    if (laenge == 0) return false;
    i += laenge;
  }
  return true;
}

std::size_t anzahl_zeichen_utf8(std::string_view text) {
  std::size_t anzahl = 0;
  je_zeichen(text, [&](const Codepunkt&, std::string_view) { ++anzahl; }, [&](char) { ++anzahl; });
  return anzahl;
}

std::string falte_gross_klein(std::string_view text) {
  std::string ergebnis;
  // Folding can shorten the text but not lengthen it, so this reservation suffices: capital sharp
  // s goes from three bytes to two.
  ergebnis.reserve(text.size());
  je_zeichen(
      text, [&](const Codepunkt& punkt, std::string_view) { schreibe_utf8(ergebnis, falte(punkt.wert)); },
      [&](char byte) { ergebnis.push_back(byte); });
  return ergebnis;
}

bool gleich_ohne_gross_klein(std::string_view a, std::string_view b) {
  return falte_gross_klein(a) == falte_gross_klein(b);
}

std::string prozent_kodiert(std::string_view text, Schraegstrich schraegstrich) {
  constexpr char HEX[] = "0123456789ABCDEF";
  std::string ergebnis;
  for (char zeichen : text) {
    // Without the unsigned type a byte from 0x80 up could be negative, and the shift below would
    // give a negative index into HEX. 0xC3 gives 12 and 3, so "%C3".
    const auto byte = static_cast<unsigned char>(zeichen);
    const bool frei = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9') ||
                      byte == '-' || byte == '_' || byte == '.' || byte == '~';
    if (frei || (byte == '/' && schraegstrich == Schraegstrich::bleibt)) {
      ergebnis += zeichen;
    } else {
      ergebnis += '%';
      ergebnis += HEX[byte >> 4];
      ergebnis += HEX[byte & 0x0F];
    }
  }
  return ergebnis;
}

std::string prozent_dekodiert(std::string_view text, Plus plus) {
  std::string ergebnis;
  ergebnis.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '+' && plus == Plus::leerzeichen) {
      ergebnis += ' ';
      continue;
    }
    // Two more characters must follow, so a "%4" at the end of the text is copied as written.
    if (text[i] == '%' && i + 2 < text.size()) {
      const int hoch = hex_ziffer_wert(text[i + 1]);
      const int tief = hex_ziffer_wert(text[i + 2]);
      if (hoch >= 0 && tief >= 0) {
        ergebnis += static_cast<char>(hoch * 16 + tief);
        // The loop's own ++i skips the third character. Decoded output is not read again: "%2541"
        // gives "%41", not "A".
        i += 2;
        continue;
      }
    }
    ergebnis += text[i];
  }
  return ergebnis;
}

bool ist_steuerzeichen(char32_t zeichen) {
  return zeichen <= 0x1F || (zeichen >= 0x7F && zeichen <= 0x9F) || zeichen == 0x2028 || zeichen == 0x2029;
}

bool hat_steuerzeichen_utf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const Codepunkt punkt = lies_codepunkt(text, i);
    if (punkt.laenge == 0 || ist_steuerzeichen(punkt.wert)) return true;
    i += punkt.laenge;
  }
  return false;
}

bool endet_ohne_gross_klein(std::string_view text, std::string_view ende) {
  // The size test must come first, since the subtraction would wrap for an ending longer than the
  // text. An empty ending matches every text.
  return text.size() >= ende.size() && gleich_ohne_gross_klein(text.substr(text.size() - ende.size()), ende);
}

std::string utf8_sicher(std::string_view text) {
  constexpr std::string_view hex = "0123456789ABCDEF";
  std::string ergebnis;
  ergebnis.reserve(text.size());
  je_zeichen(
      text, [&](const Codepunkt&, std::string_view bytes) { ergebnis.append(bytes); },
      [&](char zeichen) {
        const auto byte = static_cast<unsigned char>(zeichen);
        ergebnis += "\\x";
        ergebnis.push_back(hex[byte >> 4]);
        ergebnis.push_back(hex[byte & 0x0F]);
      });
  return ergebnis;
}

namespace {

constexpr std::string_view ERSATZZEICHEN = "\xEF\xBF\xBD";

// The narrower bounds serve the second byte of a sequence in utf8_ersetzen; the defaults accept
// any continuation byte.
bool ist_folgebyte(unsigned char byte, unsigned char von = 0x80, unsigned char bis = 0xBF) {
  return byte >= von && byte <= bis;
}

}  // namespace

std::string utf8_ersetzen(std::string_view bytes) {
  std::string ergebnis;
  ergebnis.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    const auto erstes = static_cast<unsigned char>(bytes[i]);
    if (erstes < 0x80) {
      ergebnis.push_back(bytes[i]);
      ++i;
      continue;
    }
    std::size_t laenge = 0;
    // Some lead bytes narrow the range of the second byte: E0 and F0 to rule out overlong forms,
    // ED surrogates, F4 values past U+10FFFF. ED A0 80 therefore breaks after its first byte and
    // yields three replacements.
    unsigned char zweites_von = 0x80;
    unsigned char zweites_bis = 0xBF;
    if (erstes >= 0xC2 && erstes <= 0xDF) {
      laenge = 2;
    } else if (erstes >= 0xE0 && erstes <= 0xEF) {
      laenge = 3;
      if (erstes == 0xE0) zweites_von = 0xA0;
      if (erstes == 0xED) zweites_bis = 0x9F;
    } else if (erstes >= 0xF0 && erstes <= 0xF4) {
      laenge = 4;
      if (erstes == 0xF0) zweites_von = 0x90;
      if (erstes == 0xF4) zweites_bis = 0x8F;
    }
    // Stray continuation bytes and the leads C0, C1 and F5 to FF, which no valid sequence
    // contains, leave laenge at 0 and are replaced one by one.
    if (laenge == 0) {
      ergebnis += ERSATZZEICHEN;
      ++i;
      continue;
    }
    // The longest well-formed beginning of the sequence; a break replaces exactly
    // that beginning, and the byte that broke it is looked at afresh.
    std::size_t gut = 1;
    while (gut < laenge && i + gut < bytes.size()) {
      const auto byte = static_cast<unsigned char>(bytes[i + gut]);
      const bool passt = gut == 1 ? ist_folgebyte(byte, zweites_von, zweites_bis) : ist_folgebyte(byte);
      if (!passt) break;
      ++gut;
    }
    if (gut == laenge) {
      ergebnis.append(bytes.substr(i, laenge));
    } else {
      // Reached after a wrong byte and also when the text ends inside a sequence. E2 82 41 stops
      // with gut at 2: one replacement stands for E2 82, and the next round copies the "A".
      ergebnis += ERSATZZEICHEN;
    }
    i += gut;
  }
  return ergebnis;
}

std::string_view letzte_zeichen_utf8(std::string_view text, std::size_t zeichen) {
  std::size_t anfang = text.size();
  std::size_t gezaehlt = 0;
  while (anfang > 0 && gezaehlt < zeichen) {
    --anfang;
    // Only a start byte raises the count, so the loop stops on such a byte or at the front of the
    // text. For the last two characters of "aäb" it passes over A4, counts C3 and returns "äb".
    if (!ist_folgebyte(static_cast<unsigned char>(text[anfang]))) ++gezaehlt;
  }
  return text.substr(anfang);
}

std::string_view erste_zeichen_utf8(std::string_view text, std::size_t zeichen) {
  std::size_t ende = 0;
  std::size_t gezaehlt = 0;
  while (ende < text.size()) {
    // The test fires on the start byte after the last character kept, so that character's
    // continuation bytes are still taken. With "äb" and a limit of 1, C3 raises the count, A4 is
    // passed, and "b" ends the loop at 2 bytes.
    if (!ist_folgebyte(static_cast<unsigned char>(text[ende])) && gezaehlt++ == zeichen) break;
    ++ende;
  }
  return text.substr(0, ende);
}

std::string_view letzte_bytes_utf8(std::string_view text, std::size_t max_bytes) {
  if (text.size() <= max_bytes) return text;
  // The cut only moves forward, so the result may be shorter than max_bytes: "aäb" has four bytes,
  // a limit of 2 lands on A4, and "b" remains.
  std::size_t anfang = text.size() - max_bytes;
  while (anfang < text.size() && ist_folgebyte(static_cast<unsigned char>(text[anfang]))) ++anfang;
  return text.substr(anfang);
}

// One position runs through all five groups, with a hyphen required before each but the first. The
// final comparison refuses anything after the 36th character. Version and variant digits are not
// examined.
bool ist_uuid_text(std::string_view text) {
  constexpr std::array<std::size_t, 5> laengen{8, 4, 4, 4, 12};
  std::size_t pos = 0;
  for (std::size_t gruppe = 0; gruppe < laengen.size(); ++gruppe) {
    if (gruppe > 0) {
      if (pos >= text.size() || text[pos] != '-') return false;
      ++pos;
    }
    for (std::size_t i = 0; i < laengen[gruppe]; ++i, ++pos) {
      if (pos >= text.size()) return false;
      if (!ist_hex_ziffer(text[pos])) return false;
    }
  }
  return pos == text.size();
}

}  // namespace fieldreel
