#pragma once
// Where the cards of a video go: the places of the photo and sponsor cards
// among the cut sections (the render axis), the planning axis on which the
// cards are sections of their own, and the mapping between the two axes.
//
// Render axis: the cut sections' frames as the scenes give them. Planning
// axis: the same with every group of cards inserted, shifted by `offset` when
// a card would start before frame 0. Card sections are fixed (`fest`) and
// carry `foto` (the photo id) or `sponsor` ("vorspann", "abspann") in zusatz,
// no markers and no moments. Pure; thread-safe; never throws for bad input.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "render/fotos_auswahl.hpp"
#include "render/sponsor_auswahl.hpp"
#include "scenes/bruch.hpp"
#include "scenes/szenen_objekt.hpp"

namespace fieldreel::render {

// Card lengths and the distance of intro and outro from the scenes.
inline const szenen::Bruch FOTO_RAHMEN_S{4};
inline const szenen::Bruch FOTO_DAUER_S{3};
inline const szenen::Bruch FOTO_RAND_S{11, 10};

// What the planner knows of a cut section besides its frames: its game and
// the wall-clock time of its middle (its file's recording start plus the
// middle in file time), when known.
struct SchnittHerkunft {
  std::optional<int> spiel;
  std::optional<double> wanduhr_mitte_s;
};

enum class KartenRolle { sponsor_vorspann, vorspann, zwischen, abspann, sponsor_abspann };

// One card's place: P on the render axis, rank (sponsor intro −1, photo intro
// 0, between 1, photo outro 2, sponsor outro 3), order among the between
// photos, its photo, frames and role.
struct Einfuegung {
  std::int64_t p = 0;
  int rang = 0;
  int ordnung = 0;
  std::optional<FotoEintrag> foto;
  std::int64_t n = 1;
  KartenRolle rolle = KartenRolle::vorspann;
};

// An inserted group of cards: its first planning frame B and its frames G.
struct KartenGruppe {
  std::int64_t b = 0;
  std::int64_t g = 0;
  friend bool operator==(const KartenGruppe&, const KartenGruppe&) = default;
};

struct KartenAbbildung {
  std::int64_t offset = 0;
  std::vector<KartenGruppe> gruppen;  // in axis order
};

struct KartenPlan {
  szenen::SzenenObjekt szenen;     // on the planning axis, cards included, renumbered
  KartenAbbildung abbildung;
  std::vector<Einfuegung> karten;  // sorted by (P, rank, order)
};

// The card places for the cut sections of `szenen` (one SchnittHerkunft per
// section, or none: then no section has a game). Between-photos are sorted by
// (game, time, request position), absent values last; a photo of a game whose
// every section has a wall-clock time goes into the gap where its time falls
// (a taken gap moves it to the next free one), else to the end before the
// photo outro. Without cut sections there are no places.
std::vector<Einfuegung> karten_einfuegungen(const szenen::SzenenObjekt& szenen,
                                            const std::vector<SchnittHerkunft>& herkunft,
                                            const std::optional<FotoAuswahl>& fotos,
                                            const std::optional<SponsorAuswahl>& sponsor);

// The planning axis: sections shifted by offset and the frames of every group
// at or before their start, moments and kick-offs the same way, the card
// sections laid out group by group, everything sorted by start (a card before
// a cut section at the same frame) and renumbered; the duration is the larger
// of the mapped source duration and the end of the last group. Without any
// card the scenes come back unchanged with an empty mapping.
KartenPlan fotos_einplanen(const szenen::SzenenObjekt& szenen, const std::vector<SchnittHerkunft>& herkunft,
                           const std::optional<FotoAuswahl>& fotos, const std::optional<SponsorAuswahl>& sponsor);

// The render-axis frame of the planning frame f that starts a cut section:
// f − offset − the frames of every group that ends at or before f.
std::int64_t plan_zu_render(const KartenAbbildung& abbildung, std::int64_t f);

// Whether a section is a card (photo, sponsor or title card) rather than a cut.
bool ist_karte(const szenen::Abschnitt& abschnitt);

}  // namespace fieldreel::render
