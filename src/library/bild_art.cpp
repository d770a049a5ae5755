/*
 * Judges image bytes by content in two independent ways. bild_art compares the fixed signatures
 * first and falls back to a text check for SVG, with three gates in turn: valid UTF-8, an svg
 * element at the start, and no forbidden pattern anywhere. png_masse reads width and height
 * straight from the PNG header, and ist_zeichenbares_logo puts limits on them. Nothing is decoded,
 * so a match says nothing about the image data that follows.
 */
#include "library/bild_art.hpp"

#include <array>
#include <cctype>

#include "common/text.hpp"

namespace fieldreel::library {

namespace {

bool ist_leerraum(char z) { return z == ' ' || z == '\t' || z == '\n' || z == '\r'; }

void leerraum_weg(std::string_view& text) {
  while (!text.empty() && ist_leerraum(text.front())) text.remove_prefix(1);
}

// Removes a leading "anfang … ende" block and the white space after it; false
// when the text begins with anfang but the block never ends.
bool block_weg(std::string_view& text, std::string_view anfang, std::string_view ende) {
  if (!text.starts_with(anfang)) return true;
  // The search starts behind anfang so that the two marks cannot overlap: in "<!-->" no closing
  // "-->" is found. For "<!--a--> <svg" it finds 5, so 5 + 3 = 8 characters go, then the blank.
  const auto schluss = text.find(ende, anfang.size());
  if (schluss == std::string_view::npos) return false;
  text.remove_prefix(schluss + ende.size());
  leerraum_weg(text);
  return true;
}

bool beginnt_mit_svg(std::string_view text) {
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  leerraum_weg(text);
  if (!block_weg(text, "<?xml", "?>")) return false;
  while (text.starts_with("<!--"))
    if (!block_weg(text, "<!--", "-->")) return false;
  // The size test guards text[4], which tells the element name from a longer one such as "<svgx".
  if (!text.starts_with("<svg") || text.size() < 5) return false;
  return ist_leerraum(text[4]) || text[4] == '>';
}

bool ist_buchstabe(char z) { return (z >= 'a' && z <= 'z') || (z >= 'A' && z <= 'Z'); }

// White space, "on", letters, optional white space, "=": an event attribute.
bool hat_ereignis_attribut(std::string_view text) {
  // Expects lower-case text, as svg_ist_harmlos passes it. At least one letter must follow "on",
  // so " on=" does not count.
  for (std::size_t i = 0; i + 3 < text.size(); ++i) {
    if (!ist_leerraum(text[i]) || text[i + 1] != 'o' || text[i + 2] != 'n') continue;
    std::size_t k = i + 3;
    const std::size_t buchstaben_anfang = k;
    while (k < text.size() && ist_buchstabe(text[k])) ++k;
    if (k == buchstaben_anfang) continue;
    while (k < text.size() && ist_leerraum(text[k])) ++k;
    if (k < text.size() && text[k] == '=') return true;
  }
  return false;
}

// An href or xlink:href attribute whose quoted value does not begin with "#".
bool hat_fremdes_href(std::string_view text) {
  for (auto pos = text.find("href"); pos != std::string_view::npos; pos = text.find("href", pos + 1)) {
    std::size_t k = pos + 4;
    while (k < text.size() && ist_leerraum(text[k])) ++k;
    if (k >= text.size() || text[k] != '=') continue;
    ++k;
    while (k < text.size() && ist_leerraum(text[k])) ++k;
    if (k >= text.size() || (text[k] != '"' && text[k] != '\'')) continue;
    if (k + 1 >= text.size() || text[k + 1] != '#') return true;
  }
  return false;
}

// A url( whose target, after white space and an optional quote, does not begin with "#".
bool hat_fremdes_url(std::string_view text) {
  for (auto pos = text.find("url("); pos != std::string_view::npos; pos = text.find("url(", pos + 1)) {
    std::size_t k = pos + 4;
    while (k < text.size() && ist_leerraum(text[k])) ++k;
    if (k < text.size() && (text[k] == '"' || text[k] == '\'')) ++k;
    if (k >= text.size() || text[k] != '#') return true;
  }
  return false;
}

bool svg_ist_harmlos(std::string_view text) {
  // The helpers compare in lower case only, so the copy is made once here. The words are searched
  // in the whole text, so one inside a comment refuses the image as well.
  const std::string klein_text = klein(text);
  constexpr std::array VERBOTEN = {"<script", "<foreignobject", "<!entity", "<!doctype",
                                   "<iframe", "<embed",         "<object",  "javascript:"};
  for (const char* wort : VERBOTEN)
    if (klein_text.find(wort) != std::string::npos) return false;
  return !hat_ereignis_attribut(klein_text) && !hat_fremdes_href(klein_text) && !hat_fremdes_url(klein_text);
}

std::uint32_t gross_endian(std::string_view bytes, std::size_t ab) {
  std::uint32_t wert = 0;
  // The cast keeps bytes from 0x80 up from being sign-extended where char is signed. 00 00 04 00
  // gives 1024. The caller must make sure that four bytes exist at ab.
  for (std::size_t i = 0; i < 4; ++i) wert = (wert << 8) | static_cast<unsigned char>(bytes[ab + i]);
  return wert;
}

}  // namespace

std::optional<std::string> bild_art(std::string_view bytes) {
  if (bytes.size() < 12) return std::nullopt;
  if (bytes.starts_with(PNG_KENNUNG)) return "image/png";
  if (bytes.starts_with(JPEG_KENNUNG)) return "image/jpeg";
  if (bytes.starts_with("RIFF") && bytes.substr(8, 4) == "WEBP") return "image/webp";
  if (bytes.starts_with("GIF87a") || bytes.starts_with("GIF89a")) return "image/gif";
  if (!ist_gueltiges_utf8(bytes) || !beginnt_mit_svg(bytes) || !svg_ist_harmlos(bytes)) return std::nullopt;
  return "image/svg+xml";
}

// The size test must come first, because gross_endian indexes without a check. Width sits at 16 to
// 19 and height at 20 to 23, which is why 24 bytes are enough.
std::optional<PngMasse> png_masse(std::string_view bytes) {
  // Signature, chunk length 13, "IHDR", width, height.
  if (bytes.size() < PNG_KOPF_BYTES || !bytes.starts_with(PNG_KENNUNG) || gross_endian(bytes, 8) != 13 ||
      bytes.substr(12, 4) != "IHDR")
    return std::nullopt;
  return PngMasse{gross_endian(bytes, 16), gross_endian(bytes, 20)};
}

bool ist_zeichenbares_logo(std::string_view bytes) {
  const auto masse = png_masse(bytes);
  return masse && masse->breite_px >= 1 && masse->breite_px <= LOGO_SEITE_MAX_PX && masse->hoehe_px >= 1 &&
         masse->hoehe_px <= LOGO_SEITE_MAX_PX;
}

}  // namespace fieldreel::library
