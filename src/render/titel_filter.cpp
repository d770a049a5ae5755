#include "render/titel_filter.hpp"

#include <algorithm>

#include "render/filter_text.hpp"
#include "render/overlay_konstanten.hpp"

namespace fieldreel::render {

double titel_dauer(double abschnitt_s) { return std::min(TITEL_DAUER, std::max(TITEL_DAUER_MIN, abschnitt_s - 0.1)); }

std::string titel_filter(const Titel& titel, double dauer_s) {
  const double d = std::max(TITEL_DAUER_MIN, dauer_s);
  const double e = std::min(0.35, d / 4.0);
  const std::string ds = dezimal(d, 2);
  const std::string es = dezimal(e, 2);
  const std::string alpha = "alpha='if(lt(t," + es + "),t/" + es + ",if(lt(t," + dezimal(d - e, 2) + "),1,max(0,(" +
                            ds + "-t)/" + es + ")))'";
  const std::string bis = ":enable='lt(t," + ds + ")'";
  const std::string oben = titel_zeile_hat_text(titel.oben) ? _titel_text(titel.oben) : std::string("HIGHLIGHTS");
  auto schrift = [](const std::optional<std::string>& name) {
    return name ? "fontfile=" + filter_wert(*name) + ":" : std::string();
  };
  std::string kette = "drawbox=x=0:y=ih*0.355:w=iw:h=ih*0.29:color=0x0b1410@0.72:t=fill" + bis;
  kette += ",drawbox=x=(iw-ih*0.1)/2:y=ih*0.555:w=ih*0.1:h=ih/240:color=0xf2b632@0.95:t=fill" + bis;
  kette += ",drawtext=" + schrift(titel.schriften.titel) + "text='" + oben +
           "':fontsize=h*0.135:fontcolor=white:x=(w-tw)/2:y=h*0.385:" + alpha;
  if (titel_zeile_hat_text(titel.unten)) {
    kette += ",drawtext=" + schrift(titel.schriften.zeile) + "text='" + _titel_text(titel.unten) +
             "':fontsize=h*0.042:fontcolor=0xe7efe6:x=(w-tw)/2:y=h*0.585:" + alpha;
  }
  return kette;
}

}  // namespace fieldreel::render
