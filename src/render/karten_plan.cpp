/*
 * Places photo and sponsor cards among the cut sections and moves the scenes onto a longer axis
 * that contains them. karten_einfuegungen gives each card a render-axis frame and returns the
 * cards sorted; fotos_einplanen depends on that order to merge cards at equal frames into groups,
 * then shifts sections, moments, kick-offs and duration by what was inserted ahead of them. The
 * offset and groups it stores let plan_zu_render undo the shift for the start of a cut section.
 */
#include "render/karten_plan.hpp"

#include <algorithm>
#include <map>
#include <set>
#include <tuple>

namespace fieldreel::render {

using szenen::Abschnitt;
using szenen::Bruch;

namespace {

// Rounds down for negative sums too, where plain integer division would round toward zero: −3
// gives −((3 + 1) / 2) = −2, not −1.
std::int64_t abgerundet_halb(std::int64_t a, std::int64_t b) {
  const std::int64_t summe = a + b;
  return summe >= 0 ? summe / 2 : -((-summe + 1) / 2);
}

// At least one frame, so a very low rate yields no empty card; 3 s at 25 fps give 75.
std::int64_t foto_bilder(const Bruch& dauer_s, const Bruch& fps) {
  return std::max<std::int64_t>(1, (dauer_s * fps).gerundet());
}

// The section indices of each game, in list order.
std::map<int, std::vector<std::size_t>> abschnitte_je_spiel(const std::vector<SchnittHerkunft>& herkunft,
                                                            std::size_t anzahl) {
  std::map<int, std::vector<std::size_t>> je_spiel;
  // Sections past the end of a shorter herkunft count as having no game. A game gets its key with
  // its first index, so no list in the map is empty.
  for (std::size_t i = 0; i < anzahl && i < herkunft.size(); ++i)
    if (herkunft[i].spiel) je_spiel[*herkunft[i].spiel].push_back(i);
  return je_spiel;
}

// The between-photos in their sorted order: game absent last, game, time
// absent last, time, position in the request.
std::vector<FotoEintrag> zwischen_sortiert(const std::vector<FotoEintrag>& zwischen) {
  std::vector<std::size_t> folge(zwischen.size());
  for (std::size_t i = 0; i < folge.size(); ++i) folge[i] = i;
  // false sorts before true, so the negated has_value puts known games and times first. The index
  // makes every key unique, which fixes the order of otherwise equal photos although std::sort is
  // not stable.
  const auto schluessel = [&zwischen](std::size_t i) {
    const FotoEintrag& f = zwischen[i];
    return std::make_tuple(!f.spiel.has_value(), f.spiel.value_or(0), !f.zeit_s.has_value(), f.zeit_s.value_or(0.0), i);
  };
  std::sort(folge.begin(), folge.end(), [&](std::size_t a, std::size_t b) { return schluessel(a) < schluessel(b); });
  std::vector<FotoEintrag> sortiert;
  for (std::size_t i : folge) sortiert.push_back(zwischen[i]);
  return sortiert;
}

// Every role but the sponsor intro gives "abspann", so pass sponsor cards only.
const char* sponsor_rolle(KartenRolle rolle) { return rolle == KartenRolle::sponsor_vorspann ? "vorspann" : "abspann"; }

}  // namespace

bool ist_karte(const Abschnitt& abschnitt) {
  return abschnitt.zusatz.is_object() &&
         (abschnitt.zusatz.contains("foto") || abschnitt.zusatz.contains("sponsor") ||
          abschnitt.zusatz.contains("titeltafel"));
}

std::vector<Einfuegung> karten_einfuegungen(const szenen::SzenenObjekt& szenen,
                                            const std::vector<SchnittHerkunft>& herkunft,
                                            const std::optional<FotoAuswahl>& fotos,
                                            const std::optional<SponsorAuswahl>& sponsor) {
  std::vector<Einfuegung> karten;
  const std::vector<Abschnitt>& liste = szenen.abschnitte;
  if (liste.empty()) return karten;
  const Bruch& fps = szenen.fps;
  // Rounded up to whole frames: 1.1 s at 25 fps is 27.5, so 28. A first section at frame 10 puts
  // the intro at −18.
  const std::int64_t rand = (FOTO_RAND_S * fps).aufgerundet();
  const std::int64_t anfang = liste.front().s_bild - rand;
  const std::int64_t ende = liste.back().e_bild + rand;
  const SponsorKartenBilder sponsor_bilder = sponsor_karten_bilder(fps);
  const std::int64_t rahmen = foto_bilder(FOTO_RAHMEN_S, fps);

  // Both intro cards share one frame and both outro cards another; the rank alone puts the sponsor
  // outside the photo.
  if (sponsor && sponsor->vorspann)
    karten.push_back({anfang, -1, 0, std::nullopt, sponsor_bilder.vorspann, KartenRolle::sponsor_vorspann});
  if (fotos && fotos->vorspann) karten.push_back({anfang, 0, 0, fotos->vorspann, rahmen, KartenRolle::vorspann});
  if (fotos && fotos->abspann) karten.push_back({ende, 2, 0, fotos->abspann, rahmen, KartenRolle::abspann});
  if (sponsor && sponsor->abspann)
    karten.push_back({ende, 3, 0, std::nullopt, sponsor_bilder.abspann, KartenRolle::sponsor_abspann});

  if (fotos) {
    const std::int64_t dauer = foto_bilder(FOTO_DAUER_S, fps);
    const auto je_spiel = abschnitte_je_spiel(herkunft, liste.size());
    std::map<int, std::set<std::size_t>> belegt;
    int nummer = 0;
    for (const FotoEintrag& foto : zwischen_sortiert(fotos->zwischen)) {
      ++nummer;
      // Fallback for a photo without a usable game or time, or with no free gap left; rank 1 keeps
      // it ahead of the outro cards.
      std::int64_t p = ende;
      const auto spiel_it = foto.spiel ? je_spiel.find(*foto.spiel) : je_spiel.end();
      if (spiel_it != je_spiel.end() && foto.zeit_s) {
        const std::vector<std::size_t>& eigene = spiel_it->second;
        const bool alle_mit_zeit = std::all_of(eigene.begin(), eigene.end(),
                                               [&](std::size_t i) { return herkunft[i].wanduhr_mitte_s.has_value(); });
        if (alle_mit_zeit) {
          // Slot k is the gap before the game's section k, counted from 0; slot size() follows its
          // last. With middles at 100, 200 and 300 s, a photo at 150 s takes slot 1, and a second
          // at 160 s finds that taken and moves to slot 2.
          std::size_t slot = static_cast<std::size_t>(std::count_if(
              eigene.begin(), eigene.end(), [&](std::size_t i) { return *herkunft[i].wanduhr_mitte_s < *foto.zeit_s; }));
          // Holds the gaps already taken in this game, one photo each.
          std::set<std::size_t>& frei = belegt[*foto.spiel];
          while (slot <= eigene.size() && frei.count(slot)) ++slot;
          if (slot < eigene.size()) {
            frei.insert(slot);
            const std::size_t j = eigene[slot];
            p = j == 0 ? anfang : abgerundet_halb(liste[j - 1].e_bild, liste[j].s_bild);
          } else if (slot == eigene.size()) {
            frei.insert(slot);
            const std::size_t j = eigene.back();
            // The same midpoint as for the gap before the following section, so photos of two
            // neighbouring games can meet on one frame and form one group.
            p = j + 1 == liste.size() ? ende : abgerundet_halb(liste[j].e_bild, liste[j + 1].s_bild);
          }
        }
      }
      karten.push_back({p, 1, nummer, foto, dauer, KartenRolle::zwischen});
    }
  }
  std::sort(karten.begin(), karten.end(), [](const Einfuegung& a, const Einfuegung& b) {
    return std::tie(a.p, a.rang, a.ordnung) < std::tie(b.p, b.rang, b.ordnung);
  });
  return karten;
}

KartenPlan fotos_einplanen(const szenen::SzenenObjekt& szenen, const std::vector<SchnittHerkunft>& herkunft,
                           const std::optional<FotoAuswahl>& fotos, const std::optional<SponsorAuswahl>& sponsor) {
  KartenPlan plan{szenen, {}, karten_einfuegungen(szenen, herkunft, fotos, sponsor)};
  if (plan.karten.empty()) return plan;
  const Bruch& fps = szenen.fps;

  // Groups: cards with equal P, in their sorted order.
  std::vector<std::int64_t> gruppen_p;
  std::vector<KartenGruppe>& gruppen = plan.abbildung.gruppen;
  for (const Einfuegung& karte : plan.karten) {
    if (gruppen_p.empty() || gruppen_p.back() != karte.p) {
      gruppen_p.push_back(karte.p);
      gruppen.push_back({0, 0});
    }
    gruppen.back().g += karte.n;
  }
  // The front is the earliest place, as the cards are sorted. A place at −18 gives offset 18 and
  // starts that group at frame 0; with 100 card frames, a section at 10 moves to 10 + 18 + 100 =
  // 128.
  const std::int64_t offset = std::max<std::int64_t>(0, -gruppen_p.front());
  plan.abbildung.offset = offset;
  std::int64_t frueher = 0;
  for (std::size_t j = 0; j < gruppen.size(); ++j) {
    gruppen[j].b = gruppen_p[j] + offset + frueher;
    frueher += gruppen[j].g;
  }

  // The frames a point of the render axis moves by: the offset and every group
  // placed before it (at it too, when einschliesslich).
  const auto verschiebung = [&](const Bruch& grenze, bool einschliesslich) {
    std::int64_t summe = offset;
    for (std::size_t j = 0; j < gruppen.size(); ++j) {
      const Bruch p(gruppen_p[j]);
      if (einschliesslich ? p <= grenze : p < grenze) summe += gruppen[j].g;
    }
    return summe;
  };
  // A millionth of a frame, added before comparing so that a time rounded just below a group's
  // frame still moves with that group.
  const Bruch toleranz(1, 1'000'000);
  std::vector<Abschnitt> abschnitte;
  for (const Abschnitt& alt : szenen.abschnitte) {
    Abschnitt neu = alt;
    // Inclusive, so a group at the section's own start goes before it. One shift serves both ends,
    // which keeps the length in frames.
    const std::int64_t schub = verschiebung(Bruch(alt.s_bild), true);
    neu.s_bild = alt.s_bild + schub;
    neu.e_bild = alt.e_bild + schub;
    neu.S = Bruch(neu.s_bild) / fps;
    neu.E = Bruch(neu.e_bild) / fps;
    for (szenen::Moment& moment : neu.momente)
      moment.t = moment.t + Bruch(verschiebung(moment.t * fps + toleranz, true)) / fps;
    abschnitte.push_back(std::move(neu));
  }
  std::size_t karte_i = 0;
  for (std::size_t j = 0; j < gruppen.size(); ++j) {
    std::int64_t start = gruppen[j].b;
    // karte_i runs on across the groups without a reset, which works because cards and gruppen_p
    // share one order.
    for (; karte_i < plan.karten.size() && plan.karten[karte_i].p == gruppen_p[j]; ++karte_i) {
      const Einfuegung& karte = plan.karten[karte_i];
      Abschnitt abschnitt;
      abschnitt.s_bild = start;
      abschnitt.e_bild = start + karte.n;
      abschnitt.S = Bruch(abschnitt.s_bild) / fps;
      abschnitt.E = Bruch(abschnitt.e_bild) / fps;
      abschnitt.fest = true;
      if (karte.foto) abschnitt.zusatz["foto"] = karte.foto->id;
      else abschnitt.zusatz["sponsor"] = sponsor_rolle(karte.rolle);
      abschnitte.push_back(std::move(abschnitt));
      start += karte.n;
    }
  }
  std::stable_sort(abschnitte.begin(), abschnitte.end(), [](const Abschnitt& a, const Abschnitt& b) {
    if (a.s_bild != b.s_bild) return a.s_bild < b.s_bild;
    return ist_karte(a) && !ist_karte(b);
  });
  for (std::size_t i = 0; i < abschnitte.size(); ++i) abschnitte[i].i = static_cast<int>(i);
  plan.szenen.abschnitte = std::move(abschnitte);

  for (double& anpfiff : plan.szenen.anpfiffe) {
    const Bruch t = szenen::sekunden_bruch(anpfiff);
    anpfiff = szenen::sekunden_6(t + Bruch(verschiebung(t * fps + toleranz, true)) / fps);
  }
  const Bruch gruppen_ende = Bruch(gruppen.back().b + gruppen.back().g) / fps;
  // Outro cards can lie past the source's end, hence the larger value. With offset 0, 25 fps, a
  // 100 s source and a single group of 100 frames at 2518, the end is 2618 frames, or 104.72 s.
  if (szenen.dauer) {
    const Bruch dauer = szenen::sekunden_bruch(*szenen.dauer);
    plan.szenen.dauer = szenen::sekunden_6(max(dauer + Bruch(verschiebung(dauer * fps, false)) / fps, gruppen_ende));
  } else {
    plan.szenen.dauer = szenen::sekunden_6(gruppen_ende);
  }
  return plan;
}

// Group starts are planning frames, so they are compared with f itself, not with the reduced
// result. With offset 18 and 100 card frames at 0, frame 128 gives 10.
std::int64_t plan_zu_render(const KartenAbbildung& abbildung, std::int64_t f) {
  std::int64_t ergebnis = f - abbildung.offset;
  for (const KartenGruppe& gruppe : abbildung.gruppen)
    if (gruppe.b + gruppe.g <= f) ergebnis -= gruppe.g;
  return ergebnis;
}

}  // namespace fieldreel::render
