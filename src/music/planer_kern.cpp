/*
 * Searches for the best way to lay the video's sections over the music. alle_plaene pairs moments
 * with highlights; for each pair plan_mit_anker places the anchor section's start, walks back over
 * the earlier sections, then forward over the remaining ends. Both walks carry a music time from
 * cut to cut, let grenze pick movable boundaries and add up their cost. auswerten must run last,
 * since it reads the final frames, music start, cost and anchor. The plan without an anchor is
 * built only when no anchor plan is valid.
 */
#include "music/planer_kern.hpp"

#include <algorithm>
#include <cmath>
#include <functional>
#include <string_view>
#include <tuple>

#include "music/planer_raster.hpp"

namespace fieldreel::musik {
namespace {

// Which way a boundary shortens its section: a start that moves later, or an
// end that moves earlier.
enum class Grenzart { anfang, ende };

struct Grenze {
  std::int64_t bild = 0;
  double kosten = 0;
};

// Rounds to nine decimals so that floating-point noise does not decide the order in vor. Comparing
// rounded values keeps that order transitive, which comparing within a tolerance would not.
double neun_stellen(double x) { return std::nearbyint(x * 1e9) / 1e9; }

// Chooses a boundary's frame in its window: the lengthening half of the music
// range first, the shortening half only when cheaper by more than 1e-9.
Grenze grenze(const PlanKontext& k, std::int64_t original, Fenster fenster,
              const std::function<double(std::int64_t)>& zu_musik, const std::function<std::int64_t(double)>& zu_bild,
              Grenzart art) {
  if (!k.ausrichten) return {original, 0};
  const double ideal = zu_musik(original);
  // A boundary that plays outside the music range has nothing to align to, so it stays put at no
  // cost, not even for a whistle.
  if (ideal < k.musik_anfang_s - EPS_S || ideal >= k.musik_ende_s - EPS_S) return {original, 0};
  const auto kein_raster = [&] {
    return Grenze{original,
                  k.konfig.kosten_kein_raster + (im_pfiff(k, original) ? k.konfig.kosten_schnitt_im_pfiff : 0)};
  };
  // Leaving here on an empty window also protects the std::clamp below, which is undefined when
  // its lower limit exceeds the upper one.
  if (fenster.unten > fenster.oben) return kein_raster();
  const double m_unten = zu_musik(fenster.unten);
  const double m_oben = zu_musik(fenster.oben);
  struct Haelfte {
    double unten, oben;
    bool kuerzt;
  };
  // If the window does not contain the original frame, one half has its limits reversed; waehle
  // then reports no point and the half is skipped.
  const Haelfte frueh{m_unten, ideal, art == Grenzart::ende};
  const Haelfte spaet{ideal, m_oben, art == Grenzart::anfang};
  const Haelfte haelften[2] = {art == Grenzart::anfang ? frueh : spaet, art == Grenzart::anfang ? spaet : frueh};

  std::optional<Grenze> beste;
  for (const auto& h : haelften) {
    const Rasterwahl wahl = waehle(ideal, h.unten, h.oben, k.downbeats_s, k.beats_s, k.raster_konfig);
    if (wahl.raster == Raster::keins) continue;
    const std::int64_t bild = std::clamp(zu_bild(wahl.t_s), fenster.unten, fenster.oben);
    double kosten = wahl.kosten;
    // waehle has already charged the distance once, so this adds the missing faktor_kuerzen − 1
    // shares. With a factor of 3 and a point 0.2 s away, 2 × kosten_je_100ms becomes 6 ×. A point
    // that rounds back to the original frame cuts nothing and pays no surcharge.
    if (h.kuerzt && bild != original) {
      kosten += (k.konfig.faktor_kuerzen - 1) * k.konfig.kosten_je_100ms * std::abs(wahl.t_s - ideal) / 0.1;
    }
    if (im_pfiff(k, bild)) kosten += k.konfig.kosten_schnitt_im_pfiff;
    if (!beste || kosten < beste->kosten - EPS_S) beste = Grenze{bild, kosten};
  }
  return beste ? *beste : kein_raster();
}

// Starts of the sections before `von`, walking back from the music time T at
// the cut behind section von − 1; the ends stay. Returns m0 and adds the cost.
double rueckwaerts(const PlanKontext& k, Kandidat& c, std::size_t von, double T) {
  for (std::size_t j = von; j-- > 0;) {
    const auto& a = k.abschnitte[j];
    const std::int64_t ende = c.e_bild[j];
    if (a.fest) {
      c.s_bild[j] = ende - a.n_bilder();
    } else {
      // Frame f plays (ende − f) / fps before T, and the second function inverts that. With T = 10
      // s, ende = 500 and 25 fps, frame 400 plays at 6 s, and a beat at 6.2 s gives frame 405.
      const Grenze g = grenze(
          k, a.s_bild, fenster_anfang(k, j), [&](std::int64_t f) { return T - static_cast<double>(ende - f) / k.fps; },
          [&](double b) { return ende - bild_gerundet((T - b) * k.fps); }, Grenzart::anfang);
      c.s_bild[j] = g.bild;
      c.grenzkosten += g.kosten;
    }
    // T moves to this section's start, which is the cut behind the section before it. It follows
    // the chosen frame, not the grid point, so rounding to frames does not build up across
    // sections.
    T -= static_cast<double>(ende - c.s_bild[j]) / k.fps;
  }
  return T;
}

// Ends of the sections from `von` on, from the music time T at the start of
// section von; the starts stay. Adds the cost.
void vorwaerts(const PlanKontext& k, Kandidat& c, std::size_t von, double T) {
  for (std::size_t j = von; j < k.abschnitte.size(); ++j) {
    const auto& a = k.abschnitte[j];
    const std::int64_t start = c.s_bild[j];
    if (a.fest) {
      c.e_bild[j] = start + a.n_bilder();
    } else {
      Fenster fenster = fenster_ende(k, j);
      // fenster_ende knows only the coach's start, but the anchor section's start may have moved
      // later. This keeps at least one frame: a start moved from 100 to 120 allows ends from 121
      // on.
      fenster.unten = std::max(fenster.unten, start + 1);
      const Grenze g = grenze(
          k, a.e_bild, fenster, [&](std::int64_t f) { return T + static_cast<double>(f - start) / k.fps; },
          [&](double b) { return start + bild_gerundet((b - T) * k.fps); }, Grenzart::ende);
      c.e_bild[j] = g.bild;
      c.grenzkosten += g.kosten;
    }
    T += static_cast<double>(c.e_bild[j] - start) / k.fps;
  }
}

// Puts the moment at source time kt on the highlight at music time ht, so source frame f plays at
// ht − (kt − f / fps). With ht = 60, kt = 20 and frame 400 at 25 fps (16 s), the section starts at
// 56 s. Moving the start leaves the moment on the highlight. Section a must not be fixed, which
// holds because fixed sections carry no moments.
Kandidat plan_mit_anker(const PlanKontext& k, std::size_t a, const PlanMoment& moment, const Hoehepunkt& h) {
  Kandidat c = trainer_kandidat(k, 0);
  const double kt = moment.t_s;
  const double ht = h.t_s;
  const Grenze start = grenze(
      k, k.abschnitte[a].s_bild, fenster_anfang(k, a),
      [&](std::int64_t f) { return ht - (kt - static_cast<double>(f) / k.fps); },
      [&](double b) { return bild_gerundet((kt - (ht - b)) * k.fps); }, Grenzart::anfang);
  c.s_bild[a] = start.bild;
  c.grenzkosten = start.kosten;
  const double T = ht - (kt - static_cast<double>(start.bild) / k.fps);
  c.m0_s = rueckwaerts(k, c, a, T);
  vorwaerts(k, c, a, T);
  // Needs the starts set by rueckwaerts. Continuing the example, 250 frames before the section are
  // 10 s, so the moment appears 10 + 20 − 16 = 14 s into the video.
  std::int64_t davor = 0;
  for (std::size_t j = 0; j < a; ++j) davor += c.e_bild[j] - c.s_bild[j];
  c.anker = AnkerWahl{a, moment, h, static_cast<double>(davor) / k.fps + kt - static_cast<double>(start.bild) / k.fps};
  auswerten(k, c);
  return c;
}

Kandidat plan_ohne_anker(const PlanKontext& k) {
  std::int64_t trainer_bilder = 0;
  for (const auto& a : k.abschnitte) trainer_bilder += a.n_bilder();
  double m0 = k.musik_anfang_s;
  // Skipping ahead to the first downbeat is done only if the music range is at least as long as
  // the coach's cut; shorter music starts at once, so none of it is lost.
  if (k.musik_ende_s - k.musik_anfang_s >= static_cast<double>(trainer_bilder) / k.fps) {
    const auto it = std::lower_bound(k.downbeats_s.begin(), k.downbeats_s.end(), k.musik_anfang_s - EPS_S);
    if (it != k.downbeats_s.end()) m0 = *it;
  }
  Kandidat c = trainer_kandidat(k, m0);
  vorwaerts(k, c, 0, m0);
  auswerten(k, c);
  return c;
}

// Points into the context's sections, so it is valid only while the context lives unchanged.
struct Kandidatenmoment {
  std::size_t abschnitt;
  const PlanMoment* moment;
};

std::vector<Kandidatenmoment> ankermomente(const PlanKontext& k) {
  std::vector<Kandidatenmoment> alle;
  for (std::size_t i = 0; i < k.abschnitte.size(); ++i) {
    for (const auto& m : k.abschnitte[i].momente) alle.push_back({i, &m});
  }
  std::stable_sort(alle.begin(), alle.end(), [](const Kandidatenmoment& x, const Kandidatenmoment& y) {
    const auto& a = *x.moment;
    const auto& b = *y.moment;
    return std::make_tuple(-a.rang, -a.sicherheit, a.t_s, std::string_view(a.marker_id)) <
           std::make_tuple(-b.rang, -b.sicherheit, b.t_s, std::string_view(b.marker_id));
  });
  // The highest rank present gets up to ANKER_TOP_MAX places, and all lower ranks share
  // anker_kandidaten places. With 45 moments of the top rank, 10 below and anker_kandidaten = 5,
  // 40 + 5 are kept.
  std::vector<Kandidatenmoment> gewaehlt;
  if (alle.empty()) return gewaehlt;
  const int oberster = alle.front().moment->rang;
  std::size_t weitere = 0;
  for (const auto& km : alle) {
    if (km.moment->rang == oberster) {
      if (gewaehlt.size() < ANKER_TOP_MAX) gewaehlt.push_back(km);
    } else if (weitere < static_cast<std::uint64_t>(k.konfig.anker_kandidaten)) {
      gewaehlt.push_back(km);
      ++weitere;
    }
  }
  return gewaehlt;
}

std::vector<Hoehepunkt> versuchte_hoehepunkte(const PlanKontext& k) {
  std::vector<Hoehepunkt> liste;
  for (const auto& h : k.hoehepunkte) {
    if (h.t_s >= k.musik_anfang_s - EPS_S) liste.push_back(h);
  }
  std::stable_sort(liste.begin(), liste.end(), [](const Hoehepunkt& a, const Hoehepunkt& b) {
    return std::make_tuple(-a.staerke, a.t_s) < std::make_tuple(-b.staerke, b.t_s);
  });
  if (liste.size() > static_cast<std::uint64_t>(k.konfig.hoehepunkt_kandidaten)) {
    liste.resize(static_cast<std::size_t>(k.konfig.hoehepunkt_kandidaten));
  }
  return liste;
}

// The planner's order of valid anchor plans: true when a comes first.
bool vor(const Kandidat& a, const Kandidat& b) {
  // Both candidates must have an anchor. Rank comes before value, so a plan of rank 3 and value
  // 0.2 beats one of rank 2 and value 1.5.
  const auto& x = *a.anker;
  const auto& y = *b.anker;
  return std::make_tuple(-x.moment.rang, -neun_stellen(a.wert), a.einsatz_s, neun_stellen(a.m0_s), x.abschnitt,
                         x.moment.t_s, x.hoehepunkt.t_s, std::string_view(x.moment.marker_id)) <
         std::make_tuple(-y.moment.rang, -neun_stellen(b.wert), b.einsatz_s, neun_stellen(b.m0_s), y.abschnitt,
                         y.moment.t_s, y.hoehepunkt.t_s, std::string_view(y.moment.marker_id));
}

}  // namespace

Kandidat trainer_kandidat(const PlanKontext& k, double m0_s) {
  Kandidat c;
  for (const auto& a : k.abschnitte) {
    c.s_bild.push_back(a.s_bild);
    c.e_bild.push_back(a.e_bild);
  }
  c.m0_s = m0_s;
  return c;
}

void auswerten(const PlanKontext& k, Kandidat& c) {
  std::int64_t bilder = 0;
  for (std::size_t j = 0; j < c.s_bild.size(); ++j) bilder += c.e_bild[j] - c.s_bild[j];
  const double V = static_cast<double>(bilder) / k.fps;
  const auto& kv = k.konfig;
  c.video_dauer_s = V;
  c.einsatz_s = 0;
  const bool beginnt_in_musik = c.m0_s >= k.musik_anfang_s - EPS_S;
  // R is the music left from the video's start, V the video's length. With V = 60 and a tolerance
  // of 1, R = 60.5 ends naturally at 60 and R = 90 fades out at 60. R = 50 ends naturally at 50 if
  // the song has a real ending, otherwise it fades at the last downbeat before the music's end.
  const double R = k.musik_ende_s - c.m0_s;
  if (std::abs(R - V) <= kv.schluss_toleranz) {
    c.ende_s = std::min(V, R);
    c.ausklang = "natuerlich";
  } else if (R > V) {
    c.ende_s = V;
    c.ausklang = "blende";
  } else if (k.hat_schluss) {
    c.ende_s = R;
    c.ausklang = "natuerlich";
  } else {
    c.ende_s = R;
    const auto it = std::lower_bound(k.downbeats_s.begin(), k.downbeats_s.end(), k.musik_ende_s - EPS_S);
    if (it != k.downbeats_s.begin() && *(it - 1) - c.m0_s > c.einsatz_s) c.ende_s = *(it - 1) - c.m0_s;
    c.ausklang = "blende";
  }
  // An empty video or one starting before the music range counts as uncovered, which also avoids
  // dividing by zero.
  c.abdeckung = (V > 0 && beginnt_in_musik) ? (c.ende_s - c.einsatz_s) / V : 0;
  c.gueltig = beginnt_in_musik && c.ende_s > c.einsatz_s && c.abdeckung >= kv.abdeckung_min - EPS_S;
  const bool downbeat_am_start = naechster_punkt(k.downbeats_s, c.m0_s, kv.anker_toleranz + EPS_S).has_value();
  c.einblenden_s = (c.m0_s < k.musik_anfang_s + TITELANFANG_S || downbeat_am_start) ? 0 : kv.einblenden;
  c.ausblenden_s = c.ausklang == "natuerlich" ? 0 : std::min(kv.ausblenden, std::max(0.0, c.ende_s - c.einsatz_s));
  c.kosten = c.grenzkosten + kv.kosten_je_s_frueher * std::max(0.0, V - c.ende_s);
  // With strength 0.8, confidence 0.5 and cost 0.3 the value is 2 × 0.8 × 0.5 − 0.3 = 0.5.
  c.wert = c.anker ? 2 * c.anker->hoehepunkt.staerke * c.anker->moment.sicherheit - c.kosten : -c.kosten;
}

PlanWahl alle_plaene(const PlanKontext& k) {
  PlanWahl wahl;
  const auto hoehepunkte = versuchte_hoehepunkte(k);
  std::optional<Kandidat> bester;
  for (const auto& km : ankermomente(k)) {
    for (const auto& h : hoehepunkte) {
      Kandidat c = plan_mit_anker(k, km.abschnitt, *km.moment, h);
      // Invalid candidates count too, so the highest coverage is known even when no plan results.
      wahl.beste_abdeckung = std::max(wahl.beste_abdeckung, c.abdeckung);
      if (c.gueltig && (!bester || vor(c, *bester))) bester = std::move(c);
    }
  }
  if (bester) {
    wahl.plan = std::move(bester);
    return wahl;
  }
  Kandidat ohne = plan_ohne_anker(k);
  wahl.beste_abdeckung = std::max(wahl.beste_abdeckung, ohne.abdeckung);
  if (ohne.gueltig) wahl.plan = std::move(ohne);
  return wahl;
}

}  // namespace fieldreel::musik
