/*
 * Wraps sound readers so that they answer in planning-axis time. planachsen_leser cuts a request
 * at the borders of the card groups, fills the groups with silence and reads the rest at shifted
 * recording times. karten_stille lays silence over card sections in whatever its inner reader
 * returned. Both capture what they need by value, so a reader may outlive the axis or scenes it
 * was made from.
 */
#include "music/planachse_ton.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

namespace fieldreel::musik {

namespace {

std::int64_t probe_bei(double t_s, int rate) { return std::llround(t_s * rate); }

}  // namespace

TonLeser planachsen_leser(const render::KartenAbbildung& achse, const szenen::Bruch& fps, int rate, TonLeser aufnahme) {
  const double bild_s = (szenen::Bruch(1) / fps).als_double();
  return [achse, bild_s, rate, aufnahme = std::move(aufnahme)](double von_s, double bis_s) {
    std::vector<double> proben;
    double t = von_s;
    // One pass handles one piece up to the next group border. At 25 fps without offset, a group
    // with b = 50 and g = 25 covers 2..3 s. A request for 1..4 s reads the recording at 1..2,
    // gives one second of silence, then reads at 2..3.
    while (t < bis_s) {
      double ende = bis_s;
      bool in_gruppe = false;
      // Frames of the offset and of every group that ended at or before t.
      std::int64_t schub_bilder = achse.offset;
      // The loop stops at the first group not yet over, so the groups must be in ascending order.
      for (const render::KartenGruppe& gruppe : achse.gruppen) {
        const double anfang_s = static_cast<double>(gruppe.b) * bild_s;
        const double schluss_s = static_cast<double>(gruppe.b + gruppe.g) * bild_s;
        if (schluss_s <= t) {
          schub_bilder += gruppe.g;
        } else if (anfang_s <= t) {
          in_gruppe = true;
          ende = std::min(bis_s, schluss_s);
          break;
        } else {
          ende = std::min(bis_s, anfang_s);
          break;
        }
      }
      // A difference of rounded positions, not a rounded length: neighbouring pieces share the
      // rounded border, so their counts add up without a lost or doubled sample.
      const std::size_t anzahl = static_cast<std::size_t>(std::max<std::int64_t>(0, probe_bei(ende, rate) - probe_bei(t, rate)));
      const double schub_s = static_cast<double>(schub_bilder) * bild_s;
      const double quelle_von = t - schub_s, quelle_bis = ende - schub_s;
      if (in_gruppe || quelle_bis <= 0) {
        proben.insert(proben.end(), anzahl, 0.0);
      } else {
        std::vector<double> stueck;
        // A piece may begin before the recording does. With a shift of 1 s, planning time 0.5..1.5
        // maps to -0.5..0.5: half a second of silence, then the recording from 0 to 0.5.
        const std::size_t stille = quelle_von < 0 ? static_cast<std::size_t>(probe_bei(-quelle_von, rate)) : 0;
        stueck.assign(std::min(stille, anzahl), 0.0);
        const std::vector<double> gelesen = aufnahme(std::max(0.0, quelle_von), quelle_bis);
        stueck.insert(stueck.end(), gelesen.begin(), gelesen.end());
        stueck.resize(anzahl, 0.0);
        proben.insert(proben.end(), stueck.begin(), stueck.end());
      }
      t = ende;
    }
    return proben;
  };
}

TonLeser karten_stille(const szenen::SzenenObjekt& szenen, int rate, TonLeser leser) {
  std::vector<std::pair<double, double>> karten_s;
  for (const szenen::Abschnitt& abschnitt : szenen.abschnitte) {
    if (render::ist_karte(abschnitt)) karten_s.emplace_back(abschnitt.S.als_double(), abschnitt.E.als_double());
  }
  return [karten_s, rate, leser = std::move(leser)](double von_s, double bis_s) {
    std::vector<double> proben = leser(von_s, bis_s);
    // The clamp keeps both ends inside the buffer when a card reaches beyond the request or the
    // inner reader returned fewer samples than expected.
    const auto stelle = [&](double t_s) {
      return std::clamp<std::int64_t>(probe_bei(t_s - von_s, rate), 0, static_cast<std::int64_t>(proben.size()));
    };
    for (const auto& [anfang_s, ende_s] : karten_s) {
      if (ende_s <= von_s || anfang_s >= bis_s) continue;
      std::fill(proben.begin() + stelle(anfang_s), proben.begin() + stelle(ende_s), 0.0);
    }
    return proben;
  };
}

}  // namespace fieldreel::musik
