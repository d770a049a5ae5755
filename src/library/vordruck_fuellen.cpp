// Filling the consent form's template and naming the form: pure functions.
#include <glib.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "common/base64.hpp"
#include "common/html.hpp"
#include "common/text.hpp"
#include "library/dateiname.hpp"
#include "library/vordruck.hpp"

namespace fieldreel::library {

namespace {

using nlohmann::json;

// The views point at string literals, which live as long as the program, so copies of them may be
// kept without owning the text.
struct Feld {
  std::string_view name;
  std::string_view vorgabe;  // the text of an empty field
};

// The fields in the order of the dialog.
constexpr std::array<Feld, 13> FELDER = {{
    {"verein_name", ""},
    {"verein_anschrift", ""},
    {"vertreten_durch", ""},
    {"datenschutz_email", ""},
    {"dsb", "nicht benannt"},
    {"team_name", ""},
    {"link_tage", ""},
    {"veroeffentlichung", "keine Veröffentlichung"},
    {"weitere_empfaenger", "keine"},
    {"aufbewahrung_tage", ""},
    {"saisonende", "30.06."},
    {"aufsichtsbehoerde",
     "Der Landesbeauftragte für den Datenschutz und die Informationsfreiheit Baden-Württemberg"},
    {"fassung", ""},
}};
// Compared with the cleaned text character by character: "31.07." is kept, while "31.7." counts as
// empty and becomes the default "30.06.".
constexpr std::array<std::string_view, 2> SAISONENDEN = {"30.06.", "31.07."};
constexpr std::array<std::string_view, 3> WAPPEN_ARTEN = {"png", "jpeg", "webp"};
// Matched exactly, without spaces inside the braces. A template that writes "{{ wappen }}" in a
// src attribute gets the whole img element inserted there instead of the address.
constexpr std::string_view WAPPEN_PLATZHALTER_SRC = "src=\"{{wappen}}\"";

// Tab (0x09) and LF (0x0A) lie outside the ranges. Bytes from 0x80 up are not matched either, so
// multi-byte UTF-8 characters stay whole.
bool ist_steuerzeichen(unsigned char z) { return (z <= 0x08) || (z >= 0x0B && z <= 0x1F) || z == 0x7F; }

// Integers keep all their digits through dump. A whole double below 1e15 is printed without
// decimals, and infinity or NaN gives an empty text.
std::string zahl_als_text(const json& wert) {
  if (wert.is_number_integer()) return wert.dump();
  const double zahl = wert.get<double>();
  if (!std::isfinite(zahl)) return "";
  if (zahl == std::floor(zahl) && std::fabs(zahl) < 1e15) return zahl_text(zahl, 0);
  return zahl_text(zahl);
}

// The order matters: a missing key becomes null and then an empty text, the special rules may
// empty or replace it, the default fills what is still empty, and escaping comes last so that it
// covers defaults too.
std::string feldwert(const Feld& feld, const json& felder) {
  const json& wert = felder.is_object() ? felder.value(std::string(feld.name), json()) : json();
  std::string text = vordruck_text(wert);
  if (feld.name == "saisonende" && std::find(SAISONENDEN.begin(), SAISONENDEN.end(), text) == SAISONENDEN.end()) {
    text.clear();
  }
  // The edition comes from the program; a value sent for this field is ignored.
  if (feld.name == "fassung") text = VORDRUCK_FASSUNG;
  if (text.empty()) text = feld.vorgabe;
  return html_maskiert(text, Apostroph::maskiert);
}

bool ist_namenszeichen(char z) { return (z >= 'a' && z <= 'z') || z == '_'; }

// The length of a placeholder "{{ name }}" at position i (0 when none) and its name.
std::size_t platzhalter_bei(std::string_view text, std::size_t i, std::string_view& name) {
  // Near the end substr yields a shorter view that simply compares unequal; i must not exceed the
  // text's size, or substr throws.
  if (text.substr(i, 2) != "{{") return 0;
  std::size_t j = i + 2;
  while (j < text.size() && text[j] == ' ') ++j;
  const std::size_t anfang = j;
  while (j < text.size() && ist_namenszeichen(text[j])) ++j;
  // "{{}}" and "{{Name}}" end here, so the caller copies them as ordinary text.
  if (j == anfang) return 0;
  name = text.substr(anfang, j - anfang);
  while (j < text.size() && text[j] == ' ') ++j;
  if (text.substr(j, 2) != "}}") return 0;
  // For "{{ dsb }}" at i = 0 the name spans 3 to 6, the closing braces start at 7, and the length
  // is 9.
  return j + 2 - i;
}

}  // namespace

std::string vordruck_text(const json& wert, std::size_t laengste_zeichen) {
  std::string roh;
  if (wert.is_string()) {
    roh = wert.get<std::string>();
  } else if (wert.is_number()) {
    roh = zahl_als_text(wert);
  }
  std::string bereinigt;
  for (std::size_t i = 0; i < roh.size(); ++i) {
    const unsigned char z = static_cast<unsigned char>(roh[i]);
    // Handled before the control character test, which would otherwise drop a lone CR and glue two
    // lines together.
    if (z == '\r') {
      bereinigt += '\n';
      if (i + 1 < roh.size() && roh[i + 1] == '\n') ++i;
    } else if (!ist_steuerzeichen(z)) {
      bereinigt += static_cast<char>(z);
    }
  }
  std::string verbunden;
  // "A\r\n\r\n B " arrives here as the lines "A", an empty one and " B ", and leaves as "A, B".
  for (std::string_view zeile : zeilen_von(bereinigt)) {
    const std::string_view getrimmt = unicode_trimmen(zeile);
    if (getrimmt.empty()) continue;
    if (!verbunden.empty()) verbunden += ", ";
    verbunden += getrimmt;
  }
  return std::string(erste_zeichen_utf8(unicode_trimmen(verbunden), laengste_zeichen));
}

std::optional<std::string> vordruck_wappen(const json& wert) {
  // The length is checked before trimming and decoding, which bounds the work: 307200 bytes need
  // 409600 Base64 characters, and the 64 spare ones hold the 23 of the longest prefix plus some
  // surrounding space.
  if (!wert.is_string() || wert.get_ref<const std::string&>().size() > VORDRUCK_WAPPEN_MAX_ZEICHEN) {
    return std::nullopt;
  }
  const std::string_view adresse = trimmen(wert.get_ref<const std::string&>());
  constexpr std::string_view ANFANG = "data:image/";
  constexpr std::string_view BASE64 = ";base64,";
  if (adresse.substr(0, ANFANG.size()) != ANFANG) return std::nullopt;
  for (std::string_view art : WAPPEN_ARTEN) {
    const std::string_view kopf_rest = adresse.substr(ANFANG.size());
    // The second substr runs only after the kind has matched, so its start cannot lie past the end
    // of the view, which would throw.
    if (kopf_rest.substr(0, art.size()) != art || kopf_rest.substr(art.size(), BASE64.size()) != BASE64) continue;
    const auto bytes = base64_lesen(kopf_rest.substr(art.size() + BASE64.size()), Base64Art::streng);
    // Decoding serves only as a check of form and size; the address itself is what gets returned.
    if (!bytes || bytes->empty() || bytes->size() > VORDRUCK_WAPPEN_MAX_BYTES) return std::nullopt;
    return std::string(adresse);
  }
  return std::nullopt;
}

std::string vordruck_fuellen(std::string_view vorlage, const json& felder, const std::optional<std::string>& wappen) {
  std::vector<std::pair<std::string_view, std::string>> werte;
  for (const Feld& feld : FELDER) werte.emplace_back(feld.name, feldwert(feld, felder));
  const std::string adresse = wappen ? html_maskiert(*wappen, Apostroph::maskiert) : std::string();
  const std::string bild = wappen ? "<img class=\"wappen\" src=\"" + adresse + "\" alt=\"Wappen\">" : std::string();

  std::string ergebnis;
  ergebnis.reserve(vorlage.size() + adresse.size());
  std::size_t i = 0;
  while (i < vorlage.size()) {
    // Tested at the "s" of src, before the scan reaches the braces; otherwise the general branch
    // below would put an img element inside the attribute.
    if (vorlage.substr(i, WAPPEN_PLATZHALTER_SRC.size()) == WAPPEN_PLATZHALTER_SRC) {
      ergebnis += "src=\"" + adresse + "\"";
      i += WAPPEN_PLATZHALTER_SRC.size();
      continue;
    }
    std::string_view name;
    if (const std::size_t laenge = platzhalter_bei(vorlage, i, name); laenge > 0) {
      if (name == "wappen") ergebnis += bild;
      for (const auto& [feldname, text] : werte) {
        if (feldname == name) ergebnis += text;
      }
      // Skipped even when no name matched, which is how an unknown placeholder disappears from the
      // form.
      i += laenge;
      continue;
    }
    ergebnis += vorlage[i++];
  }
  return ergebnis;
}

std::string vordruck_dateiname(const json& team_name) {
  const std::string text = vordruck_text(team_name, VORDRUCK_LAENGSTER_STAMM_ZEICHEN);
  std::string stamm;
  bool in_lauf = false;
  for (std::size_t i = 0; i < text.size();) {
    const Codepunkt zeichen = lies_codepunkt(text, i);
    // An undecodable byte reports length 0. Stepping over it as one byte keeps the loop moving,
    // and it counts as a separator.
    const std::size_t laenge = zeichen.laenge == 0 ? 1 : zeichen.laenge;
    const bool behalten = zeichen.laenge > 0 && (zeichen.wert == U'_' || zeichen.wert == U'-' ||
                                                 g_unichar_isalnum(static_cast<gunichar>(zeichen.wert)));
    // "SV Ä-Jugend (U13)" becomes "SV_Ä-Jugend_U13_", and trimming below removes the last "_". An
    // underscore in the name itself is kept beside a replaced run, so "a _b" gives "a__b".
    if (behalten) {
      stamm.append(text, i, laenge);
      in_lauf = false;
    } else if (!in_lauf) {
      stamm += '_';
      in_lauf = true;
    }
    i += laenge;
  }
  const std::size_t anfang = stamm.find_first_not_of('_');
  stamm = anfang == std::string::npos ? std::string() : stamm.substr(anfang, stamm.find_last_not_of('_') + 1 - anfang);
  stamm = std::string(erste_zeichen_utf8(stamm, VORDRUCK_LAENGSTER_STAMM_ZEICHEN));
  if (stamm.empty()) stamm = "Team";
  // Must follow the trimming, which would strip the added "_" again; the stem can therefore reach
  // 61 characters.
  if (ist_windows_reserviert(stamm)) stamm += '_';
  return "Elternbogen_" + stamm + "_" + VORDRUCK_FASSUNG + ".html";
}

}  // namespace fieldreel::library
