/*
 * Maps method and path of a request to a handler through one constant table, and runs it. The
 * dispatcher built at the end bundles three functions over the same table: one for GET, one for
 * POST, and one that tells which kind of body a POST path takes. A request runs through the table
 * lookup, then reading the JSON body if the route asks for it, then the handler, and its answer is
 * sent here. Because lookup and body kind come from the same entries, a new route needs only a new
 * entry.
 */
#include "server/routen.hpp"

#include <array>

#include "card/karten_routen.hpp"
#include "jobs/export_anfrage.hpp"
#include "jobs/highlight_routen.hpp"
#include "jobs/laenge_antwort.hpp"
#include "jobs/machbarkeit_antwort.hpp"
#include "jobs/titel_antwort.hpp"
#include "library/bild_caches.hpp"
#include "library/datum.hpp"
#include "library/loeschen.hpp"
#include "library/umbenennen.hpp"
#include "library/videoliste.hpp"
#include "library/vordruck.hpp"
#include "server/anbindung.hpp"
#include "server/http/anfrage.hpp"
#include "server/musik_transport.hpp"
#include "server/routen_adapter.hpp"
#include "server/sicherung_anbindung.hpp"
#include "server/version_antwort.hpp"

namespace fieldreel::server {

namespace {

// GET routes first, then POST routes, each in the order in which they are tested.
// A POST route whose handler is still to come stands with nullptr, so that the
// origin rules already know its body; an unknown GET goes on to file delivery,
// an unknown POST ends with 404.
constexpr std::array ROUTEN = {
    Route{Methode::get, "/api/videos", "", Koerperart::keiner, &route<&library::videos_liste_antwort>},
    Route{Methode::get, "/api/version", "", Koerperart::keiner, &route<&version_antwort>},
    Route{Methode::get, "/api/highlights", "", Koerperart::keiner, &route<&jobs::highlights_liste_antwort>},
    Route{Methode::get, "/api/karte/finden", "", Koerperart::keiner, &route<&card::karte_finden_antwort>},
    Route{Methode::get, "/api/konstanten", "", Koerperart::keiner, &route<&anbindung::konstanten>},
    Route{Methode::get, "/api/videos/probe", "", Koerperart::keiner, &route<&anbindung::videos_probe>},
    Route{Methode::get, "/api/videos/vorschau", "", Koerperart::keiner, &route<&anbindung::videos_vorschau>},
    Route{Methode::get, "/api/videos/meta", "", Koerperart::keiner, &route<&anbindung::videos_meta>},
    // The timeline.
    Route{Methode::get, "/api/videos/lautheit", "", Koerperart::keiner, &route<&anbindung::videos_lautheit>},
    Route{Methode::get, "/api/videos/leistenbild", "", Koerperart::keiner, &route<&anbindung::videos_leistenbild>},

    // Backups and the consent form.
    Route{Methode::get, "/api/sicherung/lokal", "", Koerperart::keiner, &route<&sicherung_abfragen>},

    // Upload versions.
    Route{Methode::get, "/api/fassungen", "", Koerperart::keiner, &route<&anbindung::fassungen_liste>},

    Route{Methode::post, "/api/musik/eigen", "", Koerperart::roh, &route<&musik_eigen_route>},
    Route{Methode::post, "/api/highlights", "", Koerperart::json, &route<&jobs::highlights_anlegen_antwort>},
    Route{Methode::post, "/api/musik/machbarkeit", "", Koerperart::json, &route<&jobs::machbarkeit_antwort>},
    Route{Methode::post, "/api/titel/passung", "", Koerperart::json, &route<&jobs::titel_passung_antwort>},
    Route{Methode::post, "/api/highlights/laenge", "", Koerperart::json, &route<&jobs::highlight_laenge_antwort>},
    Route{Methode::post, "/api/transfers/", "/verwerfen", Koerperart::keiner, nullptr},
    Route{Methode::post, "/api/transfers/", "/cancel", Koerperart::keiner, nullptr},
    Route{Methode::post, "/api/karte/lesen", "", Koerperart::json, &route<&anbindung::karte_lesen>},
    Route{Methode::post, "/api/highlights/rename", "", Koerperart::json, &route<&library::highlights_umbenennen>},
    Route{Methode::post, "/api/highlights/", "/abbrechen", Koerperart::keiner, &route<&anbindung::highlight_abbrechen>},
    Route{Methode::post, "/api/videos/datum", "", Koerperart::json, &route<&library::videos_datum>},
    Route{Methode::post, "/api/videos/rename", "", Koerperart::json, &route<&anbindung::videos_umbenennen>},
    // Deleting into the desktop's trash.
    Route{Methode::post, "/api/videos/delete", "", Koerperart::json, &route<&anbindung::videos_loeschen>},
    Route{Methode::post, "/api/highlights/delete", "", Koerperart::json, &route<&library::highlights_loeschen>},

    // Exports with credits.
    Route{Methode::post, "/api/highlights/export", "", Koerperart::json, &route<&jobs::highlight_export_antwort>},

    Route{Methode::post, "/api/update/check", "", Koerperart::keiner, nullptr},
    Route{Methode::post, "/api/update/download", "", Koerperart::keiner, nullptr},
    Route{Methode::post, "/api/update/install", "", Koerperart::keiner, nullptr},

    // Backups and the consent form.
    Route{Methode::post, "/api/sicherung/lokal", "", Koerperart::json_selbst, &route<&sicherung_annehmen>},
    Route{Methode::post, "/api/vordruck/elternbogen", "", Koerperart::json, &route<&library::vordruck_erstellen>},

    // Upload versions. The two <id> routes ignore their body but still need the
    // JSON content type, as every POST not on the body-less list.
    Route{Methode::post, "/api/fassungen", "", Koerperart::json, &route<&anbindung::fassung_anlegen>},
    Route{Methode::post, "/api/fassungen/", "/abbrechen", Koerperart::json_selbst, &route<&anbindung::fassung_abbrechen>},
    Route{Methode::post, "/api/fassungen/", "/quittieren", Koerperart::json_selbst, &route<&anbindung::fassung_quittieren>},
    Route{Methode::post, "/api/videos/downscale", "", Koerperart::json, &route<&anbindung::videos_downscale>},

    // Images from addresses, and the photo and sponsor-logo caches.
    Route{Methode::post, "/api/bild/von_adresse", "", Koerperart::json, &route<&library::bild_von_adresse_antwort>},
    Route{Methode::post, "/api/fotos/bereitlegen", "", Koerperart::json, &route<&library::fotos_bereitlegen>},
    Route{Methode::post, "/api/sponsoren/bereitlegen", "", Koerperart::json, &route<&library::sponsor_logo_bereitlegen>},
};

// An entry without endung matches the exact path; otherwise pfad is a prefix and endung a suffix,
// with the <id> between them.
bool passt(const Route& route, std::string_view pfad) {
  if (route.endung.empty()) return pfad == route.pfad;
  // The length check keeps prefix and suffix from sharing characters. "/api/fassungen/" has 15 and
  // "/abbrechen" 10, so "/api/fassungen/abbrechen" with its 24 does not match, although it begins
  // and ends correctly. It also keeps the subtractions here and in route_id() from wrapping
  // around.
  return pfad.size() >= route.pfad.size() + route.endung.size() && pfad.substr(0, route.pfad.size()) == route.pfad &&
         pfad.substr(pfad.size() - route.endung.size()) == route.endung;
}

// The <id> of a path that passt() matched; empty for an exact route.
std::string_view route_id(const Route& route, std::string_view pfad) {
  if (route.endung.empty()) return {};
  // For "/api/fassungen/7/abbrechen" this takes 26 - 15 - 10 = 1 character from position 15, "7".
  // The result is a view into pfad and is valid only as long as the text behind it.
  return pfad.substr(route.pfad.size(), pfad.size() - route.pfad.size() - route.endung.size());
}

// Stricter than passt(), which also accepts an empty <id> and one with slashes in it. Requires
// that passt() has matched, since route_id() relies on its length check.
bool id_ohne_schraegstrich(const Route& route, std::string_view pfad) {
  if (route.endung.empty()) return true;
  const std::string_view id = route_id(route, pfad);
  return !id.empty() && id.find('/') == std::string_view::npos;
}

// Returns true once an answer has been sent, error answers included, and false when nothing was
// read or sent, so that the caller can still deal with the request itself.
bool ausfuehren(std::span<const Route> tabelle, Methode methode, http::Anfrage& anfrage, Kontext& kontext) {
  const Route* route = route_finden(tabelle, methode, anfrage.pfad());
  // An entry with nullptr counts as not found here, while post_koerperart() still reports its body
  // kind.
  if (route == nullptr || route->handler == nullptr) return false;
  nlohmann::json koerper;
  // Only Koerperart::json is read here. For the other kinds koerper stays a null value and the
  // body is left unread: musik_eigen_route, entered as roh, takes the bytes from the request
  // itself.
  if (methode == Methode::post && route->koerper == Koerperart::json) {
    auto gelesen = anfrage.lies_json_koerper();
    if (auto* fehler = std::get_if<http::KoerperFehler>(&gelesen)) {
      antwort_senden(anfrage, handler_fehler(fehler->status, fehler->text));
      return true;
    }
    koerper = std::move(std::get<nlohmann::json>(gelesen));
    // Valid JSON is not enough: an array, a number or a bare null is refused with 400, so handlers
    // of json routes can look up fields without checking the outer type.
    if (!koerper.is_object()) {
      antwort_senden(anfrage, handler_fehler(400, UNGUELTIGES_JSON));
      return true;
    }
  }
  // Body and parameters are locals of this function, so they live through the handler call and
  // until the answer is sent. A handler must not keep references to them for later work.
  const http::Abfrageparameter parameter = anfrage.parameter();
  RoutenAufruf aufruf{&anfrage, kontext, koerper, parameter, route_id(*route, anfrage.pfad())};
  const RoutenAntwort antwort = route->handler(aufruf);
  antwort_senden(anfrage, antwort);
  return true;
}

}  // namespace

// The table has static storage, so the span stays valid for the whole run of the program.
std::span<const Route> routen() { return ROUTEN; }

// The first match in table order wins, so an entry with an endung placed before an exact one would
// take any path that fits both. The pointer refers into the table passed in and is nullptr when
// nothing fits.
const Route* route_finden(std::span<const Route> tabelle, Methode methode, std::string_view pfad) {
  for (const Route& route : tabelle) {
    if (route.methode == methode && passt(route, pfad)) return &route;
  }
  return nullptr;
}

// The body kind a POST path is held to, found from the path alone without touching the request.
Koerperart post_koerperart(std::span<const Route> tabelle, std::string_view pfad) {
  for (const Route& route : tabelle) {
    // An <id> that is empty or contains "/" does not count as this route:
    // "/api/highlights/a/b/abbrechen" gets json from the default below,
    // "/api/highlights/a/abbrechen" gets keiner.
    if (route.methode == Methode::post && passt(route, pfad) && id_ohne_schraegstrich(route, pfad)) return route.koerper;
  }
  // Unknown paths are treated like JSON routes, so a path has to be in the table to be exempt from
  // that kind.
  return Koerperart::json;
}

// The functions copy the span but not the entries, so the table must outlive the dispatcher;
// routen() meets this. The context is shared instead: the GET and POST functions each hold a
// reference to it and keep it alive.
http::Verteiler verteiler(std::span<const Route> tabelle, std::shared_ptr<Kontext> kontext) {
  return {
      [tabelle, kontext](http::Anfrage& anfrage) { return ausfuehren(tabelle, Methode::get, anfrage, *kontext); },
      [tabelle, kontext](http::Anfrage& anfrage) { return ausfuehren(tabelle, Methode::post, anfrage, *kontext); },
      [tabelle](std::string_view pfad) { return post_koerperart(tabelle, pfad); },
  };
}

}  // namespace fieldreel::server
