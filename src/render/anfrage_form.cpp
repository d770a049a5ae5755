/*
 * Turns loosely typed request JSON into facts the render can rely on. The small readers look
 * members up through mitglied and test the type before taking a value, so a wrong type falls back
 * to a default or to "nothing chosen" instead of raising a JSON error. einzel_anfrage_lesen
 * combines them into one struct, field by field. Two ideas of absence are in use: some members are
 * absent only when null, others already when they count as false under ist_leer_wert.
 */
#include "render/anfrage_form.hpp"

#include <algorithm>

#include "common/json_zugriff.hpp"
#include "common/text.hpp"
#include "render/auftrag.hpp"
#include "render/begleitdateien.hpp"
#include "scenes/spieluhr.hpp"

namespace fieldreel::render {

using nlohmann::json;

bool ist_leer_wert(const json& wert) {
  switch (wert.type()) {
    case json::value_t::null:
    case json::value_t::discarded:
      return true;
    case json::value_t::boolean:
      return !wert.get<bool>();
    case json::value_t::number_integer:
    case json::value_t::number_unsigned:
    case json::value_t::number_float:
      // Integers are compared as double too; a non-zero integer never converts to 0, so the result
      // stays exact.
      return wert.get<double>() == 0.0;
    case json::value_t::string:
    case json::value_t::array:
    case json::value_t::object:
    case json::value_t::binary:
      // The library's empty() reports false for every string, even "", so the text itself has to
      // be asked as well.
      return wert.empty() || (wert.is_string() && wert.get_ref<const std::string&>().empty());
  }
  return true;
}

namespace {

// A missing member, a value that is not text and "" all become "no logo" here, so callers test
// only the optional.
std::optional<std::string> logo_adresse(const json& logos, std::string_view seite) {
  std::string adresse = nicht_leerer_text(logos, seite);
  if (adresse.empty()) return std::nullopt;
  return adresse;
}

}  // namespace

// Only null rules out `spiele`: a request with "src": "" and "spiele": [] is still in the games
// form.
bool ist_spiele_form(const json& anfrage) {
  return ist_leer_wert(mitglied(anfrage, "src")) && !mitglied(anfrage, "spiele").is_null();
}

// The comparison is exact, so "Ohne" with a capital letter gives the default.
std::string zwischentitel_art(const json& anfrage) {
  const json& wert = mitglied(anfrage, "zwischentitel");
  if (wert.is_string()) {
    const auto& text = wert.get_ref<const std::string&>();
    if (std::find(ZWISCHENTITEL_ARTEN.begin(), ZWISCHENTITEL_ARTEN.end(), text) != ZWISCHENTITEL_ARTEN.end())
      return text;
  }
  return std::string(ZWISCHENTITEL_STANDARD);
}

// The type is tested before get<bool>(), which throws on other types; 1 or "true" therefore does
// not make a clip personal.
bool ist_persoenlich(const json& anfrage) {
  const json& persoenlich = mitglied(anfrage, "persoenlich");
  const json& umfang = mitglied(anfrage, "umfang");
  return persoenlich.is_boolean() && persoenlich.get<bool>() && umfang.is_string() && umfang == "spiel" &&
         ist_leer_wert(mitglied(anfrage, "src"));
}

std::string nicht_leerer_text(const json& objekt, std::string_view schluessel) {
  const json& wert = mitglied(objekt, schluessel);
  return wert.is_string() ? wert.get<std::string>() : std::string();
}

bool ist_uuid_wert(const json& wert) {
  return wert.is_string() && ist_uuid_text(std::string_view(wert.get_ref<const std::string&>()));
}

// With art "zwischen", vorspann "a", abspann "b" and zwischen ["b", "c", 7] the result is a, b, c:
// the repeated b and the number are dropped. A missing or different art still takes vorspann and
// abspann.
std::vector<std::string> gewaehlte_foto_ids(const json& fotos) {
  std::vector<std::string> ids;
  if (!fotos.is_object()) return ids;
  const json& art = mitglied(fotos, "art");
  if (art.is_string() && art == "ohne") return ids;
  auto dazu = [&ids](const json& wert) {
    if (!wert.is_string()) return;
    const auto& id = wert.get_ref<const std::string&>();
    if (std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
  };
  dazu(mitglied(fotos, "vorspann"));
  dazu(mitglied(fotos, "abspann"));
  if (art.is_string() && art == "zwischen") {
    const json& zwischen = mitglied(fotos, "zwischen");
    if (zwischen.is_array())
      for (const auto& wert : zwischen) dazu(wert);
  }
  return ids;
}

// Unlike ist_leer_wert, only null counts as absent here, so a place set to false or {} is listed.
std::vector<std::string> sponsor_plaetze(const json& sponsor) {
  std::vector<std::string> plaetze;
  for (const auto platz : SPONSOR_PLAETZE)
    if (!mitglied(sponsor, platz).is_null()) plaetze.emplace_back(platz);
  return plaetze;
}

EinzelAnfrage einzel_anfrage_lesen(const json& anfrage) {
  EinzelAnfrage a;
  // Filled before the object check, so even a request that is no object carries its licence
  // excerpt.
  a.gespeichert = lizenz_auszug(anfrage);
  if (!anfrage.is_object()) return a;

  a.markers = szenen::marker_liste(mitglied(anfrage, "markers"));
  if (const json& gruppe = mitglied(anfrage, "groupId"); gruppe.is_string()) a.gruppe = gruppe.get<std::string>();
  if (const json& label = mitglied(anfrage, "matchLabel"); label.is_string()) a.match_label = label.get<std::string>();
  a.halbzeit_s = szenen::halbzeit_sekunden(anfrage);
  a.im_spiel = szenen::datei_im_spiel(anfrage);

  const json& settings = mitglied(anfrage, "settings");
  a.aufloesung_hoehe = aufloesung_hoehe(mitglied(settings, "resolution"));
  a.anzeige = Anzeige{schalter_an(settings, "showLogos"), schalter_an(settings, "showScore"),
                      schalter_an(settings, "showClock")};
  a.zeigt_titel = schalter_an(settings, "showTitel");
  a.zeigt_verfolgung = schalter_an(settings, "showVerfolgung");
  // An empty or missing style leaves the struct's own default in place instead of overwriting it
  // with "".
  if (std::string stil = nicht_leerer_text(settings, "verfolgungStil"); !stil.empty()) {
    a.verfolgung_stil = std::move(stil);
  }

  a.logo_heim_adresse = logo_adresse(mitglied(anfrage, "logos"), "home");
  a.logo_gast_adresse = logo_adresse(mitglied(anfrage, "logos"), "away");
  // An empty object leaves the title unset, while an object without usable lines, such as {"oben":
  // 1}, sets a title of two empty texts.
  if (const json& titel = mitglied(anfrage, "titel"); titel.is_object() && !titel.empty()) {
    a.titel = Titelzeilen{nicht_leerer_text(titel, "oben"), nicht_leerer_text(titel, "unten")};
  }
  // Taken over with whatever type it has, whereas teams is kept only when it is an object.
  a.tafel = mitglied(anfrage, "tafel");
  if (const json& teams = mitglied(anfrage, "teams"); teams.is_object()) a.teams = teams;

  a.hat_musik = !ist_leer_wert(mitglied(anfrage, "musik"));
  a.foto_ids = gewaehlte_foto_ids(mitglied(anfrage, "fotos"));
  a.sponsor_plaetze = sponsor_plaetze(mitglied(anfrage, "sponsor"));
  a.sponsor = mitglied(anfrage, "sponsor");
  return a;
}

}  // namespace fieldreel::render
