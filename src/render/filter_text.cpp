/*
 * Prepares text and numbers for ffmpeg filter descriptions, where several parsers each strip one
 * layer of escaping. Titles pass through titel_zeile, which tidies them, and then
 * _escape_drawtext; other option values go through filter_wert, and dezimal formats numbers.
 */
#include "render/filter_text.hpp"

#include "common/text.hpp"

namespace fieldreel::render {

std::string _escape_drawtext(std::string_view text) {
  // The option parser drops blanks at either end of a value; escaped they stay.
  auto ist_leer = [](char z) { return static_cast<unsigned char>(z) <= 0x20 || z == 0x7f; };
  std::size_t erstes = 0;
  while (erstes < text.size() && ist_leer(text[erstes])) ++erstes;
  std::size_t letztes = text.size();
  while (letztes > erstes && ist_leer(text[letztes - 1])) --letztes;
  std::string ergebnis;
  ergebnis.reserve(text.size() + 8);
  for (std::size_t stelle = 0; stelle < text.size(); ++stelle) {
    const char zeichen = text[stelle];
    // Text made only of blanks lies wholly before erstes, so each character becomes an escaped
    // space.
    if (ist_leer(zeichen) && (stelle < erstes || stelle >= letztes)) {
      ergebnis += "\\ ";
      continue;
    }
    switch (zeichen) {
      // Four backslashes come out for one.
      case '\\':
        ergebnis += "\\\\\\\\";
        break;
      case ':':
        ergebnis += "\\:";
        break;
      case '%':
        ergebnis += "\\\\%";
        break;
      // The replacement closes the surrounding quote, adds an escaped backslash and an escaped
      // quote, and reopens it, so the result belongs between single quotes.
      case '\'':
        ergebnis += "'\\\\\\''";
        break;
      default:
        // The cast matters where char is signed: UTF-8 bytes from 0x80 up would be negative and
        // turn into spaces.
        if (static_cast<unsigned char>(zeichen) < 0x20 || zeichen == 0x7f) {
          ergebnis += ' ';
        } else {
          ergebnis += zeichen;
        }
    }
  }
  return ergebnis;
}

namespace {
// Replaces the straight apostrophe with U+2019, three bytes in UTF-8, so titles never reach the
// quote case of _escape_drawtext.
std::string typografisch(std::string_view text) {
  std::string ergebnis;
  for (const char zeichen : text) {
    if (zeichen == '\'') {
      ergebnis += "\xE2\x80\x99";
    } else {
      ergebnis += zeichen;
    }
  }
  return ergebnis;
}
}  // namespace

std::string titel_zeile(std::string_view text) {
  // The result must be an own string, because the temporary from typografisch ends with this
  // statement.
  std::string zeile(trimmen(typografisch(text)));
  for (char& zeichen : zeile) {
    if (static_cast<unsigned char>(zeichen) < 0x20 || zeichen == 0x7f) zeichen = ' ';
  }
  return zeile;
}

std::string _titel_text(std::string_view text) { return _escape_drawtext(titel_zeile(text)); }

bool titel_zeile_hat_text(std::string_view text) { return !trimmen(text).empty(); }

// For use without surrounding quotes. "a:b" becomes a\:b in the first pass and a\\:b in the
// second; a single backslash ends up as four.
std::string filter_wert(std::string_view wert) {
  // The option parser needs \ ' : escaped with one backslash; the graph parser
  // then needs every backslash and quote of that text, and [ ] , ;, escaped once more.
  std::string option;
  for (const char zeichen : wert) {
    if (zeichen == '\\' || zeichen == '\'' || zeichen == ':') option += '\\';
    option += zeichen;
  }
  std::string graph;
  for (const char zeichen : option) {
    if (zeichen == '\\' || zeichen == '\'' || zeichen == '[' || zeichen == ']' || zeichen == ',' || zeichen == ';') {
      graph += '\\';
    }
    graph += zeichen;
  }
  return graph;
}

std::string dezimal(double wert, int stellen) {
  std::string text = zahl_text(wert, stellen);
  // Drops the sign of a value that rounded to zero: "-0.00" becomes "0.00", while "-0.01" keeps it
  // because of the 1.
  if (!text.empty() && text.front() == '-' && text.find_first_not_of("-0.") == std::string::npos) {
    text.erase(0, 1);
  }
  return text;
}

}  // namespace fieldreel::render
