#include "music/planer_kontext.hpp"

#include <algorithm>
#include <cmath>

#include "scenes/szenen_lesen.hpp"

namespace fieldreel::musik {
namespace {

constexpr double BILD_GRENZE = 1e15;

std::int64_t abgerundet(double bilder) {
  return static_cast<std::int64_t>(std::floor(std::clamp(bilder, -BILD_GRENZE, BILD_GRENZE)));
}
std::int64_t aufgerundet(double bilder) {
  return static_cast<std::int64_t>(std::ceil(std::clamp(bilder, -BILD_GRENZE, BILD_GRENZE)));
}

bool ist_lang(const PlanKontext& k, const PlanAbschnittRoh& a) {
  return static_cast<double>(a.n_bilder()) / k.fps >= KUERZEN_AB_S - EPS_S;
}

// The earliest and the latest moment time of a section with moments.
std::pair<double, double> momentspanne(const PlanAbschnittRoh& a) {
  const auto [frueh, spaet] = std::minmax_element(a.momente.begin(), a.momente.end(),
                                                  [](const PlanMoment& x, const PlanMoment& y) { return x.t_s < y.t_s; });
  return {frueh->t_s, spaet->t_s};
}

// Frames a boundary may cut off: none for a short section; else kuerzen_max,
// or less when raum_s (the room between the boundary and the footage its
// moments protect) is smaller.
std::int64_t kuerzbare_bilder(const PlanKontext& k, const PlanAbschnittRoh& a, std::optional<double> raum_s) {
  if (!ist_lang(k, a)) return 0;
  const double r = raum_s ? std::min(k.konfig.kuerzen_max, std::max(0.0, *raum_s)) : k.konfig.kuerzen_max;
  return abgerundet(r * k.fps + EPS_BILD);
}

}  // namespace

std::int64_t bild_gerundet(double bilder) {
  if (std::isnan(bilder)) return 0;
  return static_cast<std::int64_t>(std::nearbyint(std::clamp(bilder, -BILD_GRENZE, BILD_GRENZE)));
}

PlanKontext kontext_bauen(const szenen::SzenenObjekt& szenen, const szenen::MusikKonfig& konfig) {
  szenen::szenen_pruefen(szenen);
  PlanKontext k;
  k.konfig = konfig;
  k.raster_konfig = konfig;
  k.fps = szenen.fps.als_double();
  if (szenen.dauer && std::isfinite(*szenen.dauer)) k.letzte_grenze = abgerundet(*szenen.dauer * k.fps + EPS_BILD);
  k.anpfiffe_s = szenen.anpfiffe;
  std::erase_if(k.anpfiffe_s, [](double t) { return !std::isfinite(t); });
  std::sort(k.anpfiffe_s.begin(), k.anpfiffe_s.end());
  for (const auto& abschnitt : szenen.abschnitte) {
    PlanAbschnittRoh roh{abschnitt.s_bild, abschnitt.e_bild, abschnitt.fest, {}};
    if (!abschnitt.fest) {
      for (const auto& m : abschnitt.momente) {
        roh.momente.push_back(
            {m.marker_id, m.art, m.quelle, m.t.als_double(), m.rang, std::isfinite(m.sicherheit) ? m.sicherheit : 0.0});
      }
    }
    k.abschnitte.push_back(std::move(roh));
  }
  return k;
}

bool im_pfiff(const PlanKontext& k, std::int64_t bild) {
  const double t = static_cast<double>(bild) / k.fps;
  // Whistles are sorted by start; the ones that started before t may still run.
  const auto ende =
      std::lower_bound(k.pfiffe.begin(), k.pfiffe.end(), t, [](const Pfiff& p, double zeit) { return p.von_s < zeit; });
  return std::any_of(k.pfiffe.begin(), ende, [&](const Pfiff& p) { return p.bis_s > t; });
}

Fenster fenster_anfang(const PlanKontext& k, std::size_t i) {
  const PlanAbschnittRoh& a = k.abschnitte[i];
  const auto& kv = k.konfig;
  const double s_t = static_cast<double>(a.s_bild) / k.fps;
  Fenster f;
  f.unten = std::max<std::int64_t>(0, aufgerundet((s_t - kv.verlaengern_max) * k.fps - EPS_BILD));
  // Ends are exclusive: the previous section's end frame is the first frame it
  // does not use, so a section that starts right there keeps its start in reach.
  if (i > 0) f.unten = std::max(f.unten, k.abschnitte[i - 1].e_bild);
  std::optional<double> raum_s;
  if (!a.momente.empty()) raum_s = momentspanne(a).first - kv.schutz_vor - s_t;
  f.oben = a.s_bild + kuerzbare_bilder(k, a, raum_s);
  f.oben = std::min(f.oben, a.e_bild - 1);
  for (const double anpfiff : k.anpfiffe_s) {
    const std::int64_t k_f = aufgerundet(anpfiff * k.fps - EPS_BILD);
    if (k_f <= a.s_bild)
      f.unten = std::max(f.unten, k_f);
    else
      f.oben = std::min(f.oben, k_f - 1);
  }
  return f;
}

Fenster fenster_ende(const PlanKontext& k, std::size_t i) {
  const PlanAbschnittRoh& a = k.abschnitte[i];
  const auto& kv = k.konfig;
  const double e_t = static_cast<double>(a.e_bild) / k.fps;
  Fenster f;
  f.oben = a.e_bild + abgerundet(kv.verlaengern_max * k.fps + EPS_BILD);
  // An end on the next section's start frame shares no frame with it.
  if (i + 1 < k.abschnitte.size()) f.oben = std::min(f.oben, k.abschnitte[i + 1].s_bild);
  if (k.letzte_grenze) f.oben = std::min(f.oben, *k.letzte_grenze);
  std::optional<double> raum_s;
  if (!a.momente.empty()) raum_s = e_t - momentspanne(a).second - kv.schutz_nach;
  f.unten = a.e_bild - kuerzbare_bilder(k, a, raum_s);
  f.unten = std::max(f.unten, a.s_bild + 1);
  for (const double anpfiff : k.anpfiffe_s) {
    if (anpfiff * k.fps >= static_cast<double>(a.e_bild) - EPS_BILD)
      f.oben = std::min(f.oben, abgerundet(anpfiff * k.fps + EPS_BILD));
    else
      f.unten = std::max(f.unten, abgerundet(anpfiff * k.fps + EPS_BILD) + 1);
  }
  return f;
}

}  // namespace fieldreel::musik
