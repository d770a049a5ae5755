#include "render/titel_filter.hpp"

#include <algorithm>
#include <cmath>

#include "render/filter_text.hpp"
#include "render/overlay_konstanten.hpp"

namespace fieldreel::render {

namespace {

// drawtext's fontsize cannot depend on text_w, so the width that the line may
// take is turned into a size here: the largest S with em × S + fixed ≤ share × w.
// floor keeps drawtext from rounding the size up past the bound; when the full
// size is the smaller one, drawtext rounds it to at most that whole number.
// The em width as the expression writes it (four decimals), rounded up so the
// size it gives is never too large.
double em_aufgerundet(const TextBreite& breite) { return std::ceil(breite.em * 10000.0) / 10000.0; }

std::string schriftgroesse(double anteil, const std::optional<TextBreite>& breite) {
  const std::string volle_groesse = "h*" + dezimal(anteil, 3);
  if (!breite || breite->em <= 0) return volle_groesse;
  const double fest_px = hoechstens_px(*breite, 0);
  return std::string("'min(") + volle_groesse + ",floor(max(1,(w*" + dezimal(TITEL_BREITE_ANTEIL, 2) + "-" +
         dezimal(fest_px, 0) + ")/" + dezimal(em_aufgerundet(*breite), 4) + ")))'";
}

}  // namespace

double titel_schrift_px(double anteil, const std::optional<TextBreite>& breite, double breite_px, double hoehe_px) {
  const double voll_px = hoehe_px * anteil;
  if (!breite || breite->em <= 0) return voll_px;
  const double platz_px = breite_px * TITEL_BREITE_ANTEIL - hoechstens_px(*breite, 0);
  return std::min(voll_px, std::floor(std::max(1.0, platz_px / em_aufgerundet(*breite))));
}

std::string titel_oben_zeile(std::string_view oben) {
  return titel_zeile_hat_text(oben) ? titel_zeile(oben) : std::string("HIGHLIGHTS");
}

double titel_dauer(double abschnitt_s) { return std::min(TITEL_DAUER, std::max(TITEL_DAUER_MIN, abschnitt_s - 0.1)); }

std::string titel_filter(const Titel& titel, double dauer_s) {
  const double d = std::max(TITEL_DAUER_MIN, dauer_s);
  const double e = std::min(0.35, d / 4.0);
  const std::string ds = dezimal(d, 2);
  const std::string es = dezimal(e, 2);
  const std::string alpha = "alpha='if(lt(t," + es + "),t/" + es + ",if(lt(t," + dezimal(d - e, 2) + "),1,max(0,(" +
                            ds + "-t)/" + es + ")))'";
  const std::string bis = ":enable='lt(t," + ds + ")'";
  auto schrift = [](const std::optional<std::string>& name) {
    return name ? "fontfile=" + filter_wert(*name) + ":" : std::string();
  };
  std::string kette = "drawbox=x=0:y=ih*0.355:w=iw:h=ih*0.29:color=0x0b1410@0.72:t=fill" + bis;
  kette += ",drawbox=x=(iw-ih*0.1)/2:y=ih*0.555:w=ih*0.1:h=ih/240:color=0xf2b632@0.95:t=fill" + bis;
  kette += ",drawtext=" + schrift(titel.schriften.titel) + "text='" + _escape_drawtext(titel_oben_zeile(titel.oben)) +
           "':fontsize=" + schriftgroesse(TITEL_OBEN_ANTEIL, titel.breite_oben) +
           ":fontcolor=white:x=(w-tw)/2:y=h*0.385:" + alpha;
  if (titel_zeile_hat_text(titel.unten)) {
    kette += ",drawtext=" + schrift(titel.schriften.zeile) + "text='" + _titel_text(titel.unten) +
             "':fontsize=" + schriftgroesse(TITEL_UNTEN_ANTEIL, titel.breite_unten) +
             ":fontcolor=0xe7efe6:x=(w-tw)/2:y=h*0.585:" + alpha;
  }
  return kette;
}

}  // namespace fieldreel::render
