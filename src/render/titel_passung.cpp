/*
 * Works out at what size a title line is drawn and how many of its characters would still fit at
 * full size. titel_schrift_dateien looks up the fonts, titel_zeile_messen measures a text in them,
 * and zeile_passung passes that width to titel_schrift_px, the counterpart of the filter's
 * fontsize expression. Every trial length is measured afresh, which reads the font again.
 */
#include "render/titel_passung.hpp"

#include "common/text.hpp"
#include "render/overlay_konstanten.hpp"
#include "render/titel_filter.hpp"

namespace fieldreel::render {

namespace fs = std::filesystem;

namespace {

double anteil_von(TitelZeile art) { return art == TitelZeile::oben ? TITEL_OBEN_ANTEIL : TITEL_UNTEN_ANTEIL; }

}  // namespace

TitelSchriftDateien titel_schrift_dateien(const SchriftQuelle& quelle) {
  // Without a search function all three paths stay empty, and measuring falls back to the
  // estimate.
  if (!quelle.suchen) return {};
  return TitelSchriftDateien{quelle.suchen(TITEL_SCHRIFT), quelle.suchen(ZEILEN_SCHRIFT),
                             standard_schrift_finden(quelle)};
}

TextBreite titel_zeile_messen(std::string_view zeile, const std::optional<fs::path>& schrift,
                              const std::optional<fs::path>& standard) {
  std::optional<TextBreite> breite;
  if (schrift) breite = text_breite(*schrift, zeile);
  if (!breite && standard) breite = text_breite(*standard, zeile);
  return breite.value_or(text_breite_geschaetzt(zeile));
}

ZeilenPassung zeile_passung(std::string_view zeile, TitelZeile art, const TitelSchriftDateien& schriften,
                            double breite_px, double hoehe_px) {
  const std::optional<fs::path>& schrift = art == TitelZeile::oben ? schriften.titel : schriften.zeile;
  const double anteil = anteil_von(art);
  auto groesse = [&](std::string_view text) {
    return titel_schrift_px(anteil, titel_zeile_messen(text, schrift, schriften.standard), breite_px, hoehe_px);
  };
  ZeilenPassung passung;
  passung.voll_px = hoehe_px * anteil;
  passung.schrift_px = groesse(zeile);
  // The reduced size is a whole number: where 145.8 px is the full size and 145.9 px would fit,
  // the line gets 145 and counts as too long.
  passung.passt = passung.schrift_px >= passung.voll_px;
  passung.zeichen = anzahl_zeichen_utf8(zeile);
  if (passung.passt) {
    passung.passend = passung.zeichen;
    return passung;
  }
  // A longer start is never narrower, so the longest one that fits is found by halving.
  std::size_t passt_bis = 0;
  // Invariant: passt_bis characters fit, zu_lang_ab do not. Example: if 13 of 20 fit, the trials
  // are 10, 15, 12, 13 and 14.
  std::size_t zu_lang_ab = passung.zeichen;
  while (zu_lang_ab - passt_bis > 1) {
    const std::size_t mitte = passt_bis + (zu_lang_ab - passt_bis) / 2;
    if (groesse(erste_zeichen_utf8(zeile, mitte)) >= passung.voll_px) passt_bis = mitte;
    else zu_lang_ab = mitte;
  }
  passung.passend = passt_bis;
  return passung;
}

}  // namespace fieldreel::render
