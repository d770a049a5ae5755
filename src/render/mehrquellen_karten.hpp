#pragma once
// The photo and sponsor cards of a render over several recordings: the
// request's photo and sponsor choice, each cut section's game and the
// wall-clock time of its middle, the scenes laid out on the planning axis of
// karten_plan.hpp, and the card command of a card section. The render and
// every preview of it (the feasibility and length answers) plan here, so that
// both see the same cards.
//
// Planning is pure apart from reading the logo files' heads, thread-safe and
// never throws. Building a card command reads whether the photo file is still
// there and throws RenderFehler (below); it never runs the command.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "render/fotos_auswahl.hpp"
#include "render/karten_befehl.hpp"
#include "render/karten_plan.hpp"
#include "render/mehrquellen.hpp"
#include "render/sponsor_auswahl.hpp"

namespace fieldreel::render {

struct MehrquellenKarten {
  std::optional<FotoAuswahl> fotos;
  std::optional<SponsorAuswahl> sponsor;
  KartenPlan plan;  // without any card: the scenes unchanged, the mapping empty
};

// Per section of `szenen` its origin: a cut from file k ({"datei": k}) belongs
// to file k's game and, when that file names its recording start, has the
// wall-clock middle start + (section middle − V_k); a title card has neither.
std::vector<SchnittHerkunft> schnitt_herkunft(const szenen::SzenenObjekt& szenen, const VirtuelleAchse& achse);

// The cards of the (normalised) request over the scenes of szenen_mehrquellen:
// photos of `fotos` (none between scenes in a personal video) and the sponsor's
// intro and outro, logos taken only from `logo_ordner`.
MehrquellenKarten mehrquellen_karten(const nlohmann::json& anfrage, const MehrquellenSzenen& szenen,
                                     const std::filesystem::path& logo_ordner);

// The cut sections of a plan on the planning axis moved back onto the virtual
// axis (first frame through plan_zu_render, length kept); card sections stay.
void auf_render_achse(std::vector<szenen::Abschnitt>& abschnitte, const KartenAbbildung& abbildung,
                      const szenen::Bruch& fps);

// The command of a photo ({"foto": id}) or sponsor ({"sponsor": "vorspann" |
// "abspann"}) card section and the game whose folder it runs in (the photo's
// game, else the first). `schriften` are the cards' fonts in the first game's
// folder. Throws RenderFehler quelle_fehlt "Foto nicht bereitgelegt: {id}"
// when the photo's file is gone, render_fehler "Kartenabschnitt ohne Karte"
// for a section the choice does not hold.
struct KartenLauf {
  std::vector<std::string> befehl;
  std::size_t spiel = 0;
};
KartenLauf karten_lauf(const szenen::Abschnitt& abschnitt, const MehrquellenKarten& karten,
                       const KartenAusgabe& ausgabe, const TitelSchriften& schriften);

}  // namespace fieldreel::render
