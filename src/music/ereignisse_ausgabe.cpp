/*
 * Turns events in source time into the windows for ducking in output time. abbilden cuts events to
 * the planned sections and shifts the parts; ereignisse_ausgabe then runs rounds of sieving,
 * stretching, joining and thinning. Each round starts again from the mapped events with a higher
 * threshold, until the windows cover little enough of the video, only markers remain or the last
 * step is reached. Markers pass both the sieve and the limit per minute, though joining can merge
 * them with their neighbours.
 */
#include "music/ereignisse_ausgabe.hpp"

#include <algorithm>

namespace fieldreel::musik {

namespace {

// Slack in seconds: shorter overlaps with a section count as rounding residue at its edge, and
// coverage may exceed its limit by this much.
constexpr double EPS_S = 1e-9;

bool besteht_bremse(const Ereignis& ereignis, int stufe, const MixEinstellungen& e) {
  if (stufe == 0 || ereignis.art == EreignisArt::marker) return true;
  if (ereignis.art == EreignisArt::pegel) {
    // pegelspitzen stores the excess over the median divided by 30, so this recovers decibels.
    // With a base of 10 dB and a step of 2 dB, a strength of 0.4 is 12 dB: it passes step 1 and
    // fails step 2, which asks for 14.
    return ereignis.staerke * 30.0 >= e.pegel_ueber_db + e.bremse_schritt_pegel_db * stufe - 1e-6;
  }
  // A whistle's strength is the 75th percentile of its band share, the same measure that
  // pfiff_bandanteil_p75 limits in the detector, so the two compare directly.
  return ereignis.staerke >= e.pfiff_bandanteil_p75 + e.bremse_schritt_pfiff * stufe - 1e-6;
}

void mindestlaenge(std::vector<Ereignis>& ereignisse, double laenge_s, const MixEinstellungen& e) {
  for (auto& ereignis : ereignisse) {
    if (ereignis.bis - ereignis.von >= e.zus_min_laenge_s) continue;
    // Grows a short event around its middle, then shifts it back inside the video instead of
    // shortening it. With a least length of 1 s, 0.1 to 0.3 becomes −0.3 to 0.7 and then 0 to 1. A
    // video shorter than the least length is covered whole.
    const double mitte = (ereignis.von + ereignis.bis) / 2.0;
    ereignis.von = mitte - e.zus_min_laenge_s / 2.0;
    ereignis.bis = mitte + e.zus_min_laenge_s / 2.0;
    if (ereignis.von < 0) {
      ereignis.von = 0;
      ereignis.bis = e.zus_min_laenge_s;
    }
    if (ereignis.bis > laenge_s) {
      ereignis.bis = laenge_s;
      ereignis.von = std::max(0.0, laenge_s - e.zus_min_laenge_s);
    }
  }
}

// One window from a group of events; the members are in sort order.
Ereignis gruppe_fenster(const std::vector<Ereignis>& gruppe) {
  // Starts at the lowest priority, so the group's highest kind wins. The group must not be empty;
  // then at least one member has that kind and staerkster is set by the end of the loop.
  EreignisArt art = EreignisArt::pegel;
  for (const auto& m : gruppe) art = std::max(art, m.art, [](auto a, auto b) { return prioritaet(a) < prioritaet(b); });
  Ereignis fenster;
  fenster.art = art;
  fenster.von = gruppe.front().von;
  fenster.bis = gruppe.front().bis;
  // The section is that of the earliest member, even when the group reaches across a cut.
  fenster.abschnitt = gruppe.front().abschnitt;
  const Ereignis* staerkster = nullptr;
  const Ereignis* staerkster_pfiff = nullptr;
  double konfidenz = 0;
  bool hat_ducken = false, duckt = false;
  for (const auto& m : gruppe) {
    // Sort order settles the earliest start but not the latest end, since a long first event can
    // outlast the later ones.
    fenster.bis = std::max(fenster.bis, m.bis);
    if (m.art == art) {
      if (staerkster == nullptr || m.staerke > staerkster->staerke) staerkster = &m;
      konfidenz = std::max(konfidenz, m.konfidenz);
    }
    // The pitch comes from the strongest whistle even if a marker gives the window its kind,
    // strength and confidence.
    if (m.art == EreignisArt::pfiff && m.frequenz_hz &&
        (staerkster_pfiff == nullptr || m.staerke > staerkster_pfiff->staerke)) {
      staerkster_pfiff = &m;
    }
    if (m.ducken) hat_ducken = true;
    // One member that ducks is enough, and a missing value counts as ducking: a marker with false
    // joined to a level peak without a value gives true.
    if (!m.ducken || *m.ducken) duckt = true;
  }
  fenster.staerke = staerkster->staerke;
  fenster.konfidenz = konfidenz;
  if (staerkster_pfiff != nullptr) fenster.frequenz_hz = staerkster_pfiff->frequenz_hz;
  if (hat_ducken) fenster.ducken = duckt;
  return fenster;
}

std::vector<Ereignis> verbinden(std::vector<Ereignis> ereignisse, const MixEinstellungen& e) {
  sortieren(ereignisse);
  std::vector<Ereignis> fenster;
  std::vector<Ereignis> gruppe;
  double ende = 0;
  for (const auto& ereignis : ereignisse) {
    // The gap is measured from the latest end in the group, not from the previous event. With a
    // distance of 0.5 s, 1–4, 2–3 and 4.3–5 form one window, because 4.3 − 4 is 0.3. A gap of
    // exactly zus_abstand_s stays open.
    if (!gruppe.empty() && ereignis.von - ende < e.zus_abstand_s) {
      gruppe.push_back(ereignis);
      ende = std::max(ende, ereignis.bis);
      continue;
    }
    if (!gruppe.empty()) fenster.push_back(gruppe_fenster(gruppe));
    gruppe = {ereignis};
    ende = ereignis.bis;
  }
  if (!gruppe.empty()) fenster.push_back(gruppe_fenster(gruppe));
  return fenster;
}

// Whether adding a start keeps every 60-s span that begins at one of the
// starts and contains the new one at no more than the allowed count. `starts`
// is sorted; only the starts of the minute before the new one can begin such
// a span, so a long video costs a binary search per window.
bool passt_in_minute(const std::vector<double>& starts, double neu, int hoechstens) {
  // Counts the starts in the half-open minute from `anfang`, including the new one. With at most 2
  // allowed and starts at 0 and 30, a new start at 59 is refused, as the minute from 0 would hold
  // three; one at 60 fits.
  auto anzahl_in = [&](double anfang) {
    const auto von = std::lower_bound(starts.begin(), starts.end(), anfang);
    const auto bis = std::lower_bound(starts.begin(), starts.end(), anfang + 60.0);
    return (bis - von) + (neu >= anfang && neu < anfang + 60.0 ? 1 : 0);
  };
  if (anzahl_in(neu) > hoechstens) return false;
  for (auto it = std::lower_bound(starts.begin(), starts.end(), neu - 60.0); it != starts.end() && *it <= neu; ++it) {
    if (neu < *it + 60.0 && anzahl_in(*it) > hoechstens) return false;
  }
  return true;
}

std::vector<Ereignis> begrenzen(const std::vector<Ereignis>& fenster, const MixEinstellungen& e) {
  std::vector<const Ereignis*> reihe;
  for (const auto& f : fenster) reihe.push_back(&f);
  // The order decides who keeps a place: a window accepted early takes room from later ones, so
  // kind comes first, then strength, then time.
  std::stable_sort(reihe.begin(), reihe.end(), [](const Ereignis* a, const Ereignis* b) {
    if (a->art != b->art) return prioritaet(a->art) > prioritaet(b->art);
    if (a->staerke != b->staerke) return a->staerke > b->staerke;
    return a->von < b->von;
  });
  std::vector<Ereignis> behalten;
  std::vector<double> starts;
  for (const Ereignis* f : reihe) {
    // Markers skip the test but their starts are still recorded, so they use up places that
    // whistles and level peaks would otherwise get.
    if (f->art != EreignisArt::marker && !passt_in_minute(starts, f->von, e.zus_max_je_minute)) continue;
    behalten.push_back(*f);
    starts.insert(std::upper_bound(starts.begin(), starts.end(), f->von), f->von);
  }
  sortieren(behalten);
  return behalten;
}

}  // namespace

std::vector<Ereignis> abbilden(const std::vector<Ereignis>& ereignisse, const MixPlan& plan) {
  const auto starts = plan.ausgabe_starts();
  std::vector<Ereignis> teile;
  for (const auto& ereignis : ereignisse) {
    // Written as a negation so that a NaN length is skipped along with empty and reversed events.
    if (!(ereignis.bis - ereignis.von > 0)) continue;
    for (std::size_t k = 0; k < plan.abschnitte.size(); ++k) {
      const auto& a = plan.abschnitte[k];
      // An event without a section is tried against every planned section and can yield several
      // parts.
      if (ereignis.abschnitt && *ereignis.abschnitt != a.i) continue;
      // The length comes from the planned frame count, so the parts match what is actually cut.
      const double laenge = static_cast<double>(a.n_bilder) / plan.fps;
      const double von = std::max(ereignis.von, a.S);
      const double bis = std::min(ereignis.bis, a.S + laenge);
      if (bis - von < EPS_S) continue;
      Ereignis teil = ereignis;
      // With a section starting at 100 s in the source and 20 s in the output, an event from 99 to
      // 103 is cut to 100 and mapped to 20–23, provided the section is at least 3 s long.
      teil.von = starts[k] + (von - a.S);
      teil.bis = starts[k] + (bis - a.S);
      teil.abschnitt = a.i;
      teile.push_back(teil);
    }
  }
  return teile;
}

std::vector<Ereignis> ereignisse_ausgabe(const std::vector<Ereignis>& ereignisse, const MixPlan& plan,
                                         const MixEinstellungen& e) {
  const double laenge_s = plan.laenge_s();
  auto abgebildet = abbilden(ereignisse, plan);
  if (abgebildet.empty() || !(laenge_s > 0)) return {};
  sortieren(abgebildet);

  std::vector<Ereignis> fenster;
  for (int stufe = 0; stufe <= e.bremse_stufen_max; ++stufe) {
    std::vector<Ereignis> behalten;
    for (const auto& ereignis : abgebildet) {
      if (besteht_bremse(ereignis, stufe, e)) behalten.push_back(ereignis);
    }
    // Stretching works on this round's copies after the sieve, so lengthened times never leak into
    // the next round. It can disturb the order, which verbinden restores by sorting.
    mindestlaenge(behalten, laenge_s, e);
    fenster = begrenzen(verbinden(behalten, e), e);
    double bedeckt = 0;
    for (const auto& f : fenster) bedeckt += f.bis - f.von;
    const bool nur_marker = std::all_of(behalten.begin(), behalten.end(),
                                        [](const Ereignis& x) { return x.art == EreignisArt::marker; });
    // The check for markers also holds for an empty list; in both cases a stricter step would
    // change nothing. If the last step still covers too much, its windows are used all the same.
    if (bedeckt <= e.zus_bremse_anteil * laenge_s + EPS_S || nur_marker) break;
  }
  for (auto& f : fenster) f = f.gerundet();
  return fenster;
}

}  // namespace fieldreel::musik
