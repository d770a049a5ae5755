/*
 * Checks the games form of a request from its outer shape inwards and then turns its file objects
 * into recording paths. spiele_form_pruefen tests scope, games, types and titles, calls
 * auftrag_2006_pruefen for scenes, personal clip and photos, and then walks the games and their
 * files. The disk is consulted only after all of this has passed, when aufnahme_im_ordner resolves
 * the files one by one. The first failing rule ends the check, so the order of the tests decides
 * which answer a request with several errors gets.
 */
#include "jobs/spiele_form.hpp"

#include <algorithm>

#include "common/json_zugriff.hpp"
#include "jobs/anfrage_text.hpp"
#include "library/namen.hpp"
#include "render/anfrage_form.hpp"
#include "scenes/konstanten.hpp"

namespace fieldreel::jobs {

using nlohmann::json;
namespace fs = std::filesystem;

namespace {

// The string test must come first: get_ref throws on a value of another type, while this way a
// number or null is just not in the list.
template <typename Liste>
bool enthaelt(const Liste& liste, const json& wert) {
  return wert.is_string() &&
         std::find(liste.begin(), liste.end(), wert.get_ref<const std::string&>()) != liste.end();
}

// An empty array passes; the check of fotos.zwischen relies on that.
bool ist_uuid_liste(const json& wert) {
  return wert.is_array() && std::all_of(wert.begin(), wert.end(), [](const json& id) { return render::ist_uuid_wert(id); });
}

// Unlike the photo list, an empty selection is refused here; callers treat null as no selection
// before they ask.
bool szenen_ids_gueltig(const json& ids) {
  if (!ids.is_array() || ids.empty() || ids.size() > SZENEN_IDS_MAX) return false;
  return std::all_of(ids.begin(), ids.end(), [](const json& id) {
    if (!id.is_string()) return false;
    const auto& text = id.get_ref<const std::string&>();
    return !text.empty() && zeichen(text) <= SZENEN_ID_ZEICHEN_MAX;
  });
}

}  // namespace

std::optional<fs::path> aufnahme_im_ordner(const std::string& gesendet, const fs::path& videos_ordner,
                                           std::string* name_aus) {
  // Filled before the first possible failure, so that the caller can name the file in its 404
  // answer.
  if (name_aus) *name_aus = std::string(library::letzte_pfadkomponente(gesendet));
  const auto name = library::gesendeter_dateiname(gesendet);
  if (!name) return std::nullopt;
  fs::path pfad = videos_ordner / *name;
  // With the error_code overload a file system error counts as not found instead of throwing.
  std::error_code fehler;
  if (!fs::is_regular_file(pfad, fehler)) return std::nullopt;
  return pfad;
}

std::optional<HandlerAntwort> auftrag_2006_pruefen(const json& anfrage) {
  const json& szenen_ids = mitglied(anfrage, "szenenIds");
  if (!szenen_ids.is_null() && !szenen_ids_gueltig(szenen_ids))
    return handler_fehler(400, "szenenIds ist ungültig (1 bis 200 Szenen).");
  const json& persoenlich = mitglied(anfrage, "persoenlich");
  if (!persoenlich.is_null() && !persoenlich.is_boolean()) return handler_fehler(400, "persoenlich ist ungültig.");
  const json& spieler_id = mitglied(anfrage, "spielerId");
  if (!spieler_id.is_null() && !render::ist_uuid_wert(spieler_id)) return handler_fehler(400, "spielerId ist ungültig.");
  // An explicit false is treated like an absent persoenlich.
  const bool ist_persoenlich = persoenlich.is_boolean() && persoenlich.get<bool>();
  if (ist_persoenlich) {
    const json& umfang = mitglied(anfrage, "umfang");
    if (!(umfang.is_string() && umfang == "spiel"))
      return handler_fehler(400, "Ein persönlicher Zusammenschnitt umfasst genau ein Spiel.");
    // A selection that is not null has already passed szenen_ids_gueltig, so testing for null is
    // enough to demand at least one scene.
    if (szenen_ids.is_null()) return handler_fehler(400, "Ein persönlicher Zusammenschnitt braucht die gewählten Szenen.");
  }

  const json& fotos = mitglied(anfrage, "fotos");
  if (fotos.is_null()) return std::nullopt;
  // Read before fotos is known to be an object, which relies on mitglied accepting other values
  // too.
  const json& art = mitglied(fotos, "art");
  if (!fotos.is_object() || !enthaelt(render::FOTO_ARTEN, art)) return handler_fehler(400, "fotos ist ungültig.");
  // Without photos the remaining members are not looked at, whatever they hold.
  if (art == "ohne") return std::nullopt;
  for (const char* platz : {"vorspann", "abspann"}) {
    const json& id = mitglied(fotos, platz);
    if (!id.is_null() && !render::ist_uuid_wert(id))
      return handler_fehler(400, std::string("fotos.") + platz + " ist ungültig.");
  }
  const json& zwischen = mitglied(fotos, "zwischen");
  if (!zwischen.is_null()) {
    if (!ist_uuid_liste(zwischen)) return handler_fehler(400, "fotos.zwischen ist ungültig.");
    // An empty list is accepted with the other kinds too; only actual entries need art to be
    // "zwischen".
    if (!zwischen.empty() && art != "zwischen")
      return handler_fehler(400, "Fotos zwischen den Szenen nur mit „Auch zwischen den Szenen“.");
  }
  if (ist_persoenlich && art == "zwischen")
    return handler_fehler(400, "Im persönlichen Zusammenschnitt nur ein Foto als Vor- und Abspann.");
  for (const char* schluessel : {"pfade", "zeiten", "spiele"}) {
    const json& wert = mitglied(fotos, schluessel);
    if (!wert.is_null() && !wert.is_object())
      return handler_fehler(400, std::string("fotos.") + schluessel + " ist ungültig.");
  }
  // Counted last, when the ids have the right form. The limit applies to what gewaehlte_foto_ids
  // returns, not to the raw entries.
  if (render::gewaehlte_foto_ids(fotos).size() > FOTOS_MAX)
    return handler_fehler(400, "Höchstens 20 Fotos je Zusammenschnitt.");
  return std::nullopt;
}

std::variant<std::vector<fs::path>, HandlerAntwort> spiele_form_pruefen(const json& anfrage,
                                                                        UmfangPflicht umfang_pflicht,
                                                                        const fs::path& videos_ordner) {
  const json& umfang = mitglied(anfrage, "umfang");
  // With UmfangPflicht::nein a null umfang passes, but a present one must still be in the list.
  // With ja, null fails too because enthaelt accepts only strings.
  if ((umfang_pflicht == UmfangPflicht::ja || !umfang.is_null()) && !enthaelt(render::UMFAENGE, umfang))
    return handler_fehler(400, "umfang muss \"spiel\" oder \"wettbewerb\" sein.");
  const json& spiele = mitglied(anfrage, "spiele");
  if (!spiele.is_array() || spiele.empty() || spiele.size() > SPIELE_MAX)
    return handler_fehler(400, "Ein Zusammenschnitt umfasst 1 bis 30 Spiele.");
  // umfang may still be null here when it is not required; then the limit of one game does not
  // apply.
  if (umfang.is_string() && umfang == "spiel" && spiele.size() > 1)
    return handler_fehler(400, "Ein Spiel-Zusammenschnitt umfasst genau ein Spiel.");
  const json& typen = mitglied(anfrage, "typen");
  if (!typen.is_null()) {
    // Null means no choice of types, whereas an empty list is an error.
    const bool gueltig = typen.is_array() && !typen.empty() && std::all_of(typen.begin(), typen.end(), [](const json& typ) {
                           return enthaelt(szenen::HIGHLIGHT_TYPES, typ);
                         });
    if (!gueltig) return handler_fehler(400, "typen ist ungültig.");
  }
  const json& zwischentitel = mitglied(anfrage, "zwischentitel");
  if (!zwischentitel.is_null() && !enthaelt(render::ZWISCHENTITEL_ARTEN, zwischentitel))
    return handler_fehler(400, "zwischentitel ist ungültig.");
  if (auto fehler = auftrag_2006_pruefen(anfrage)) return *std::move(fehler);

  // Pointers into anfrage, which must stay unchanged until the second loop is done. Collecting
  // first lets a malformed last game be reported before a missing file of the first one.
  std::vector<const json*> dateien;
  for (const auto& spiel : spiele) {
    const json& liste = mitglied(spiel, "dateien");
    if (!spiel.is_object() || !liste.is_array() || liste.empty())
      return handler_fehler(400, "Jedes Spiel braucht mindestens eine Datei.");
    for (const auto& datei : liste) {
      if (!datei.is_object() || !mitglied(datei, "markers").is_array())
        return handler_fehler(400, "Jede Datei braucht src und markers.");
      dateien.push_back(&datei);
    }
  }
  // The limit is on the sum over all games: 30 games with 3 files each pass the checks above, but
  // their 90 files are refused.
  if (dateien.empty() || dateien.size() > DATEIEN_MAX)
    return handler_fehler(400, "Ein Zusammenschnitt umfasst 1 bis 60 Dateien.");

  std::vector<fs::path> pfade;
  pfade.reserve(dateien.size());
  for (const json* datei : dateien) {
    std::string name;
    auto pfad = aufnahme_im_ordner(text_von(mitglied(*datei, "src")), videos_ordner, &name);
    if (!pfad) {
      // The bare file name goes into the message and, as datei, into a field of its own, so that a
      // client need not take it out of the text.
      HandlerAntwort antwort = handler_fehler(404, "Video nicht gefunden: " + name, "quelle_fehlt");
      antwort.koerper["datei"] = name;
      return antwort;
    }
    pfade.push_back(std::move(*pfad));
  }
  return pfade;
}

}  // namespace fieldreel::jobs
