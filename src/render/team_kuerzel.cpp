/*
 * Builds club abbreviations by splitting a name into words and handling whole UTF-8 characters, so
 * that a cut never falls inside a letter. team_kuerzel tries the club prefix rule first and falls
 * back on allgemeine_regel. team_kuerzel_paar runs it for both names and repeats only the general
 * rule when two different names clash.
 */
#include "render/team_kuerzel.hpp"

#include <algorithm>
#include <vector>

#include "common/text.hpp"
#include "render/overlay_konstanten.hpp"

namespace fieldreel::render {

namespace {

// One UTF-8 character as its bytes; a byte that starts no valid sequence is one character.
std::vector<std::string> zeichen_von(std::string_view wort) {
  std::vector<std::string> zeichen;
  std::size_t stelle = 0;
  while (stelle < wort.size()) {
    const auto erstes = static_cast<unsigned char>(wort[stelle]);
    // The top bits of the first byte give the length: 0xC3 >> 5 is 6, so two bytes. A stray
    // continuation byte matches no pattern and counts as one.
    std::size_t laenge = erstes < 0x80 ? 1 : (erstes >> 5) == 0x6 ? 2 : (erstes >> 4) == 0xe ? 3 : (erstes >> 3) == 0x1e ? 4 : 1;
    // A malformed sequence, or one cut off by the end of the text, falls back to one byte. The
    // loop therefore always advances and no byte is lost.
    if (stelle + laenge > wort.size() || !ist_gueltiges_utf8(wort.substr(stelle, laenge))) laenge = 1;
    zeichen.emplace_back(wort.substr(stelle, laenge));
    stelle += laenge;
  }
  return zeichen;
}

// Upper case of one character: ASCII and the Latin-1 small letters (ß and ÿ stay).
std::string gross(const std::string& zeichen) {
  if (zeichen.size() == 1) {
    const char z = zeichen[0];
    return std::string(1, z >= 'a' && z <= 'z' ? static_cast<char>(z - 'a' + 'A') : z);
  }
  if (zeichen.size() == 2 && static_cast<unsigned char>(zeichen[0]) == 0xc3) {
    const auto zweites = static_cast<unsigned char>(zeichen[1]);
    // U+00E0..U+00FE without U+00F7 (÷) map to U+00C0..U+00DE.
    if (zweites >= 0xa0 && zweites <= 0xbe && zweites != 0xb7) {
      // Lower and upper case lie 0x20 apart in the second byte: ö is C3 B6, Ö is C3 96.
      return std::string{zeichen[0], static_cast<char>(zweites - 0x20)};
    }
  }
  return zeichen;
}

// anzahl counts characters, not bytes, and may exceed what is there.
std::string gross_text(const std::vector<std::string>& zeichen, std::size_t anzahl) {
  std::string ergebnis;
  for (std::size_t i = 0; i < std::min(anzahl, zeichen.size()); ++i) ergebnis += gross(zeichen[i]);
  return ergebnis;
}

// all_of is true for an empty range, so the empty word is excluded explicitly.
bool nur_ziffern(std::string_view wort) {
  return !wort.empty() && std::all_of(wort.begin(), wort.end(), ist_ziffer);
}

// A letter: an ASCII letter or any character beyond ASCII other than × and ÷
// and the Latin-1 signs below À.
bool ist_buchstabe(const std::string& zeichen) {
  if (zeichen.size() == 1) {
    const char z = zeichen[0];
    return (z >= 'a' && z <= 'z') || (z >= 'A' && z <= 'Z');
  }
  if (zeichen.size() == 2 && static_cast<unsigned char>(zeichen[0]) == 0xc2) return false;
  if (zeichen == "\xC3\x97" || zeichen == "\xC3\xB7") return false;
  return ist_gueltiges_utf8(zeichen);
}

// Adjacent separators give no empty words: "SV - Adorf/Nord" yields SV, Adorf and Nord.
std::vector<std::string> woerter(std::string_view name) {
  std::vector<std::string> liste;
  std::string wort;
  for (const char z : trimmen(name)) {
    if (z == ' ' || z == '\t' || z == '-' || z == '/' || z == '\r' || z == '\n' || z == '\f' || z == '\v') {
      if (!wort.empty()) liste.push_back(std::move(wort));
      // A moved-from string has an unspecified value; clear() makes it a known empty start for the
      // next word.
      wort.clear();
    } else {
      wort += z;
    }
  }
  if (!wort.empty()) liste.push_back(std::move(wort));
  return liste;
}

std::string allgemeine_regel(const std::vector<std::string>& liste) {
  if (liste.empty()) return "???";
  const std::string* bestes = nullptr;
  std::size_t beste_laenge = 0;
  for (const std::string& wort : liste) {
    const std::size_t laenge = anzahl_zeichen_utf8(wort);
    // Length is counted in characters, so an umlaut gives no advantage. The strict comparison lets
    // the first of equally long words win.
    if (laenge > 2 && !nur_ziffern(wort) && laenge > beste_laenge) {
      bestes = &wort;
      beste_laenge = laenge;
    }
  }
  // Reached when each word is short or all digits. "SV 08" then gives "SV", so the result can have
  // fewer than three characters.
  if (bestes == nullptr) bestes = &liste.front();
  return gross_text(zeichen_von(*bestes), 3);
}

}  // namespace

std::string team_kuerzel(std::string_view name) {
  const std::vector<std::string> liste = woerter(name);
  if (liste.size() >= 2) {
    // The byte length is never below the number of characters, so it stands for the whole word;
    // "fc" is thus compared as "FC".
    const std::string praefix = gross_text(zeichen_von(liste.front()), liste.front().size());
    if (std::find(VEREINSPRAEFIXE.begin(), VEREINSPRAEFIXE.end(), praefix) != VEREINSPRAEFIXE.end()) {
      for (std::size_t i = 1; i < liste.size(); ++i) {
        if (nur_ziffern(liste[i])) continue;
        // Signs before the first letter are passed over, and a word without a letter hands on to
        // the next one. If none has a letter, the general rule below decides.
        for (const std::string& zeichen : zeichen_von(liste[i])) {
          if (ist_buchstabe(zeichen)) return praefix + gross(zeichen);
        }
      }
    }
  }
  return allgemeine_regel(liste);
}

std::pair<std::string, std::string> team_kuerzel_paar(std::string_view heim, std::string_view gast) {
  std::string k_heim = team_kuerzel(heim);
  std::string k_gast = team_kuerzel(gast);
  // Names that differ only in outer white space count as the same club and keep the shared
  // abbreviation.
  if (k_heim == k_gast && trimmen(heim) != trimmen(gast)) {
    // The results can still be equal, as ADO for both SV Adorf and SV Adolf, so callers cannot
    // rely on two distinct values.
    k_heim = allgemeine_regel(woerter(heim));
    k_gast = allgemeine_regel(woerter(gast));
  }
  return {k_heim, k_gast};
}

}  // namespace fieldreel::render
