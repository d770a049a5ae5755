/*
 * Measures a line in unscaled font units, so that one measurement serves every font size.
 * text_breite decodes the UTF-8 text, adds up what FreeType reports for each glyph and returns ems
 * plus a glyph count; hoechstens_px turns that pair into pixels. Scores take a shorter path:
 * stand_zeichen measures the ten digits and the colon once, and stand_breite then needs no font
 * access. Each measurement opens its own library and face and closes them on return.
 */
#include "render/text_breite.hpp"

#include <algorithm>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "common/text.hpp"

namespace fieldreel::render {

namespace {

// The extra pixels of the ink box: the first and the last glyph's edges each
// rounded outwards to the pixel grid.
constexpr double RASTER_ZUSCHLAG_PX = 2;

struct BibliothekFreigabe {
  void operator()(FT_Library bibliothek) const { FT_Done_FreeType(bibliothek); }
};
struct SchriftFreigabe {
  void operator()(FT_Face schrift) const { FT_Done_Face(schrift); }
};
using Bibliothek = std::unique_ptr<std::remove_pointer_t<FT_Library>, BibliothekFreigabe>;
using Schrift = std::unique_ptr<std::remove_pointer_t<FT_Face>, SchriftFreigabe>;

// The code points of the line; an invalid byte becomes 0, which no font maps
// and so gives the missing-glyph box.
std::vector<char32_t> codepunkte(std::string_view text) {
  std::vector<char32_t> punkte;
  for (std::size_t i = 0; i < text.size();) {
    const Codepunkt punkt = lies_codepunkt(text, i);
    punkte.push_back(punkt.laenge == 0 ? char32_t{0} : punkt.wert);
    // An invalid byte has length 0, so one byte is skipped; otherwise the loop would never
    // advance.
    i += punkt.laenge == 0 ? 1 : punkt.laenge;
  }
  return punkte;
}

}  // namespace

// With schrift_px 0 only the fixed part zeichen + 2 remains, which the title code subtracts from
// the room. Example: 1.24 em and 2 glyphs at 50 px give 62 + 2 + 2 = 66.
double hoechstens_px(const TextBreite& breite, double schrift_px) {
  if (breite.zeichen == 0) return 0;
  return breite.em * schrift_px + breite.zeichen + RASTER_ZUSCHLAG_PX;
}

std::optional<TextBreite> text_breite(const std::filesystem::path& schrift_datei, std::string_view text) {
  FT_Library roh_bibliothek = nullptr;
  if (FT_Init_FreeType(&roh_bibliothek) != 0) return std::nullopt;
  const Bibliothek bibliothek(roh_bibliothek);
  FT_Face roh_schrift = nullptr;
  if (FT_New_Face(bibliothek.get(), schrift_datei.c_str(), 0, &roh_schrift) != 0) return std::nullopt;
  // Declared after the library so that it is destroyed first: FT_Done_FreeType also frees the
  // faces still open, and this one would then be freed twice.
  const Schrift schrift(roh_schrift);
  if (schrift->units_per_EM == 0) return std::nullopt;  // a bitmap-only face has no outline units

  TextBreite breite;
  long long summe = 0, links_ueber = 0, rechts_ueber = 0;
  FT_UInt vorher = 0;
  for (const char32_t punkt : codepunkte(text)) {
    const FT_UInt glyphe = FT_Get_Char_Index(schrift.get(), punkt);
    if (FT_Load_Glyph(schrift.get(), glyphe, FT_LOAD_NO_SCALE) != 0) return std::nullopt;
    const FT_Glyph_Metrics& m = schrift->glyph->metrics;
    // Glyph 0 stands for both the line's start and a missing glyph, so no kerning is looked up
    // after either.
    if (vorher != 0 && FT_HAS_KERNING(schrift.get())) {
      FT_Vector abstand{};
      if (FT_Get_Kerning(schrift.get(), vorher, glyphe, FT_KERNING_UNSCALED, &abstand) == 0) {
        summe += std::max<FT_Pos>(0, abstand.x);
      }
    }
    summe += m.horiAdvance;
    // Example: advance 500, bearing -20 and width 540 give an overhang of 20 on the left and -20 +
    // 540 - 500 = 20 on the right.
    links_ueber = std::max<long long>(links_ueber, -m.horiBearingX);
    rechts_ueber = std::max<long long>(rechts_ueber, m.horiBearingX + m.width - m.horiAdvance);
    vorher = glyphe;
    ++breite.zeichen;
  }
  if (breite.zeichen == 0) return breite;
  breite.em = static_cast<double>(summe + links_ueber + rechts_ueber) / schrift->units_per_EM;
  return breite;
}

TextBreite text_breite_geschaetzt(std::string_view text) {
  const int zeichen = static_cast<int>(anzahl_zeichen_utf8(text));
  return TextBreite{TEXT_EM_GESCHAETZT * zeichen, zeichen};
}

std::optional<StandZeichen> stand_zeichen(const std::filesystem::path& schrift) {
  StandZeichen zeichen;
  for (const char ziffer : std::string_view("0123456789")) {
    const auto breite = text_breite(schrift, std::string_view(&ziffer, 1));
    if (!breite) return std::nullopt;
    zeichen.ziffer_em = std::max(zeichen.ziffer_em, breite->em);
  }
  const auto doppelpunkt = text_breite(schrift, ":");
  if (!doppelpunkt) return std::nullopt;
  zeichen.doppelpunkt_em = doppelpunkt->em;
  return zeichen;
}

TextBreite stand_breite(const StandZeichen& zeichen, int home, int away) {
  // Example: 10:2 has three digits, so the estimated 0.7 and 0.4 give 2.5 em and 4 glyphs.
  const int ziffern = static_cast<int>(std::to_string(home).size() + std::to_string(away).size());
  return TextBreite{ziffern * zeichen.ziffer_em + zeichen.doppelpunkt_em, ziffern + 1};
}

}  // namespace fieldreel::render
