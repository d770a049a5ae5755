/*
 * Appends a version query to script and style-sheet addresses in an HTML text, in one forward
 * pass. A loop finds the next script or link tag, looks inside it for an address that qualifies,
 * copies the page up to that address's closing quote and inserts the stamp there. Two positions
 * drive it: how far the input is already copied, and where the next search starts. Both only move
 * forward, so the text between stamps comes out unchanged.
 */
#include "server/http/stempel.hpp"

#include <algorithm>

#include "server/http/pfade.hpp"

namespace fieldreel::http {

namespace {

// Plain ASCII ranges, independent of the locale: bytes of UTF-8 letters such as "ä" count as word
// boundaries.
bool ist_wortzeichen(char zeichen) {
  return (zeichen >= 'a' && zeichen <= 'z') || (zeichen >= 'A' && zeichen <= 'Z') ||
         (zeichen >= '0' && zeichen <= '9') || zeichen == '_';
}

bool ist_buchstabe(char zeichen) { return (zeichen >= 'a' && zeichen <= 'z') || (zeichen >= 'A' && zeichen <= 'Z'); }

bool endet_mit(std::string_view text, std::string_view ende) {
  return text.size() >= ende.size() && text.substr(text.size() - ende.size()) == ende;
}

bool hat_schema(std::string_view wert) {
  if (wert.empty() || !ist_buchstabe(wert[0])) return false;
  for (std::size_t i = 1; i < wert.size(); ++i) {
    const char zeichen = wert[i];
    if (zeichen == ':') return true;
    if (!(ist_buchstabe(zeichen) || (zeichen >= '0' && zeichen <= '9') || zeichen == '+' || zeichen == '.' ||
          zeichen == '-')) {
      return false;
    }
  }
  return false;
}

bool ist_eigene_adresse(std::string_view wert) {
  if (hat_schema(wert)) return false;
  if (wert.substr(0, 2) == "//" || wert.substr(0, 1) == "#") return false;
  // A value that already has a query is left alone, so an address is not stamped twice.
  if (wert.find_first_of("?#\"") != std::string_view::npos) return false;
  return endet_mit(wert, ".js") || endet_mit(wert, ".mjs") || endet_mit(wert, ".css");
}

// Position of a tag start "<script" or "<link" followed by a word boundary at or
// after von, or npos.
std::size_t naechster_tag(std::string_view html, std::size_t von) {
  while (von < html.size()) {
    const std::size_t pos = html.find('<', von);
    if (pos == std::string_view::npos) return pos;
    for (std::string_view name : {std::string_view("<script"), std::string_view("<link")}) {
      if (html.substr(pos, name.size()) == name) {
        const std::size_t danach = pos + name.size();
        // "<scripts" is skipped, "<script>" and a tag name at the very end of the text are
        // accepted.
        if (danach >= html.size() || !ist_wortzeichen(html[danach])) return pos;
      }
    }
    von = pos + 1;
  }
  return std::string_view::npos;
}

// In html[tag_anfang, tag_ende): the position just before the closing quote of the
// first qualifying attribute value, or npos.
std::size_t stempel_stelle(std::string_view html, std::size_t tag_anfang, std::size_t tag_ende) {
  for (std::size_t pos = tag_anfang; pos < tag_ende; ++pos) {
    for (std::string_view attribut : {std::string_view("src=\""), std::string_view("href=\"")}) {
      if (html.substr(pos, attribut.size()) != attribut) continue;
      // A letter, digit or underscore before the name means it is only the tail of a longer one,
      // as in xhref=".
      if (pos > 0 && ist_wortzeichen(html[pos - 1])) continue;
      const std::size_t wert_anfang = pos + attribut.size();
      if (wert_anfang > tag_ende) continue;
      // The quote is searched in the whole page, not just up to tag_ende, because a value may
      // itself contain ">". The result can therefore lie behind tag_ende.
      const std::size_t wert_ende = html.find('"', wert_anfang);
      if (wert_ende == std::string_view::npos) continue;
      if (ist_eigene_adresse(html.substr(wert_anfang, wert_ende - wert_anfang))) return wert_ende;
    }
  }
  return std::string_view::npos;
}

}  // namespace

std::string stempel_wert(std::string_view version) {
  return prozent_kodiert(version.empty() ? std::string_view("0") : version, Schraegstrich::kodiert);
}

std::string oberflaeche_mit_version(std::string_view html, std::string_view version) {
  const std::string anhang = "?v=" + stempel_wert(version);
  std::string ergebnis;
  ergebnis.reserve(html.size() + 256);
  std::size_t kopiert_bis = 0;
  std::size_t suche = 0;
  for (;;) {
    const std::size_t tag_anfang = naechster_tag(html, suche);
    if (tag_anfang == std::string_view::npos) break;
    const std::size_t tag_ende = html.find('>', tag_anfang);
    // An unclosed tag ends the search; the rest of the page is still copied after the loop.
    if (tag_ende == std::string_view::npos) break;
    const std::size_t stelle = stempel_stelle(html, tag_anfang, tag_ende);
    if (stelle != std::string_view::npos) {
      // The closing quote is not copied yet, so the stamp lands inside the value: with version
      // 1.2.0, src="app.js" becomes src="app.js?v=1.2.0".
      ergebnis.append(html.substr(kopiert_bis, stelle - kopiert_bis));
      ergebnis += anhang;
      kopiert_bis = stelle;
    }
    // Continues behind whichever lies further on. In <script src="a>b.js"> the ">" is at 14 and
    // the closing quote at 19, so the search resumes at 20. Resuming at 15 could find a tag before
    // kopiert_bis, and the length stelle - kopiert_bis would wrap around.
    suche = std::max(tag_ende, stelle == std::string_view::npos ? tag_ende : stelle) + 1;
  }
  // With no stamp set, kopiert_bis is still 0 and this copies the whole page.
  ergebnis.append(html.substr(kopiert_bis));
  return ergebnis;
}

}  // namespace fieldreel::http
