/*
 * Turns the `fotos` object of a request into typed entries: an id that is not a non-empty text
 * drops its entry, while a path, time or game of the wrong type leaves just that detail empty. One
 * lambda reads intro, outro and between-photos alike, so the same rules hold for the three. Intro
 * and outro are read first, because they decide how many places remain for the photos between
 * scenes.
 */
#include "render/fotos_auswahl.hpp"

#include <algorithm>

#include "common/json_zugriff.hpp"
#include "common/zeit.hpp"

namespace fieldreel::render {

using nlohmann::json;

namespace {

const json& als_objekt(const json& fotos, const char* name) {
  // Static, so that the returned reference stays valid after the call when the member is not an
  // object.
  static const json leer = json::object();
  const json& wert = mitglied(fotos, name);
  return wert.is_object() ? wert : leer;
}

// With two or more games the assigned id must be a string equal to a game's own `spielId`; the
// first match wins, and without a match the photo keeps no game.
std::optional<int> spiel_von(const std::string& id, const json& zuordnung, const json& spiele) {
  if (!spiele.is_array() || spiele.empty()) return std::nullopt;
  if (spiele.size() == 1) return 0;
  const json& spiel_id = mitglied(zuordnung, id);
  if (!spiel_id.is_string()) return std::nullopt;
  for (std::size_t i = 0; i < spiele.size(); ++i) {
    const json& eigene = mitglied(spiele[i], "spielId");
    if (eigene.is_string() && eigene == spiel_id) return static_cast<int>(i);
  }
  return std::nullopt;
}

}  // namespace

std::optional<FotoAuswahl> fotos_auswahl(const json& anfrage, Persoenlich persoenlich) {
  const json& fotos = mitglied(anfrage, "fotos");
  const json& art = mitglied(fotos, "art");
  if (!fotos.is_object() || !art.is_string() || (art != "rahmen" && art != "zwischen")) return std::nullopt;
  const json& pfade = als_objekt(fotos, "pfade");
  const json& zeiten = als_objekt(fotos, "zeiten");
  // `spiele` inside `fotos` maps a photo id to a game id; `spiele` of the request is the list
  // searched for that id.
  const json& zuordnung = als_objekt(fotos, "spiele");
  const json& spiele = mitglied(anfrage, "spiele");

  const auto eintrag = [&](const json& id_wert) -> std::optional<FotoEintrag> {
    if (!ist_nicht_leerer_text(id_wert)) return std::nullopt;
    FotoEintrag e;
    e.id = id_wert.get<std::string>();
    const json& pfad = mitglied(pfade, e.id);
    if (pfad.is_string()) e.pfad = std::filesystem::path(pfad.get<std::string>());
    const json& zeit = mitglied(zeiten, e.id);
    if (zeit.is_string()) e.zeit_s = iso_epoch_s(zeit.get_ref<const std::string&>());
    e.spiel = spiel_von(e.id, zuordnung, spiele);
    return e;
  };

  FotoAuswahl auswahl;
  auswahl.vorspann = eintrag(mitglied(fotos, "vorspann"));
  auswahl.abspann = eintrag(mitglied(fotos, "abspann"));
  const json& zwischen = mitglied(fotos, "zwischen");
  if (art == "zwischen" && persoenlich == Persoenlich::nein && zwischen.is_array()) {
    // With intro and outro both present, 20 - 1 - 1 = 18 places remain. The loop compares this
    // with the accepted entries, so unreadable or repeated ids use up no place.
    const std::size_t platz = FOTO_MAX - (auswahl.vorspann ? 1 : 0) - (auswahl.abspann ? 1 : 0);
    for (const json& id : zwischen) {
      if (auswahl.zwischen.size() >= platz) break;
      auto e = eintrag(id);
      if (!e) continue;
      // Compares with the between-photos alone: the intro or outro photo may appear here once
      // more.
      const bool schon = std::any_of(auswahl.zwischen.begin(), auswahl.zwischen.end(),
                                     [&](const FotoEintrag& da) { return da.id == e->id; });
      if (!schon) auswahl.zwischen.push_back(std::move(*e));
    }
  }
  if (!auswahl.vorspann && !auswahl.abspann && auswahl.zwischen.empty()) return std::nullopt;
  return auswahl;
}

}  // namespace fieldreel::render
