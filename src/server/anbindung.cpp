/*
 * Connects API routes to the subsystems' handlers by unpacking each handler's arguments from the
 * query parameters, the JSON body, the path's id or the service bundle. Results mostly pass
 * through as returned. The two picture routes share one helper that turns a cached picture into a
 * raw answer, and the downscale route rewrites the queue's answer. Renaming and deleting also pass
 * a callback, through which the library code reaches the version queue or the open deliveries. No
 * state is kept here.
 */
#include "server/anbindung.hpp"

#include <variant>

#include "card/karten_routen.hpp"
#include "common/json_zugriff.hpp"
#include "jobs/highlight_routen.hpp"
#include "library/loeschen.hpp"
#include "library/umbenennen.hpp"
#include "library/vorschau_routen.hpp"
#include "render/konstanten_antwort.hpp"
#include "server/http/auslieferungen.hpp"
#include "server/http/entity_tag.hpp"

namespace fieldreel::server::anbindung {

HandlerAntwort konstanten() { return {200, render::konstanten()}; }

HandlerAntwort videos_probe(const http::Abfrageparameter& parameter, const Orte& orte) {
  return library::videos_probe_antwort(parameter.wert("file"), orte);
}

namespace {

// A picture of the preview cache with its cache headers, or 304 when the web view holds this version.
RoutenAntwort bild_senden(std::variant<library::VorschauBild, HandlerAntwort> ergebnis, http::Anfrage& anfrage) {
  // An error stays a HandlerAntwort, so it leaves as JSON with the handler's own status and
  // without cache headers.
  if (auto* fehler = std::get_if<HandlerAntwort>(&ergebnis)) return *fehler;
  auto& bild = std::get<library::VorschauBild>(ergebnis);
  http::Kopfliste kopf{{"Cache-Control", bild.cache_control}};
  // The 304 below reuses this header list, so a revalidated picture carries the same Cache-Control
  // and entity tag as a full answer.
  if (!bild.etag.empty()) kopf.emplace_back("ETag", bild.etag);
  const auto gehalten = anfrage.kopfwert("If-None-Match");
  if (gehalten && http::if_none_match_trifft(*gehalten, bild.etag)) {
    // The empty string selects the bytes alternative of inhalt. The sender tests for a file path
    // before it looks at the status, so a path here would start a file delivery.
    return RohAntwort{304, bild.content_type, std::string(), std::move(kopf)};
  }
  // ergebnis was taken by value, so the picture's bytes can be moved into the answer instead of
  // copied.
  return RohAntwort{200, bild.content_type, std::move(bild.inhalt), std::move(kopf)};
}

}  // namespace

RoutenAntwort videos_vorschau(const http::Abfrageparameter& parameter, http::Anfrage& anfrage, Dienste& dienste) {
  return bild_senden(library::videos_vorschau_antwort(parameter.wert("file"), parameter.wert("v"), dienste.orte, dienste.vorschau),
                     anfrage);
}

RoutenAntwort videos_leistenbild(const http::Abfrageparameter& parameter, http::Anfrage& anfrage, Dienste& dienste) {
  return bild_senden(library::videos_leistenbild_antwort(parameter.wert("file"), parameter.wert("t"), parameter.wert("v"),
                                                         dienste.orte, dienste.vorschau),
                     anfrage);
}

HandlerAntwort videos_lautheit(const http::Abfrageparameter& parameter, Dienste& dienste) {
  return library::videos_lautheit_antwort(parameter.wert("file"), dienste.orte, dienste.vorschau);
}

HandlerAntwort videos_meta(const http::Abfrageparameter& parameter, Dienste& dienste) {
  return library::videos_meta_antwort(parameter.wert("file"), dienste.orte, dienste.vorschau);
}

HandlerAntwort highlight_abbrechen(RoutenId id, jobs::HighlightWarteschlange& warteschlange) {
  return jobs::highlight_abbrechen_antwort(std::string(id.wert), warteschlange);
}

HandlerAntwort karte_lesen(const nlohmann::json& koerper, const Orte& orte) {
  return card::karte_lesen_antwort(koerper, orte);
}

HandlerAntwort videos_umbenennen(const nlohmann::json& koerper, Dienste& dienste) {
  // The lambda hands the renamed pairs to the version queue, which keeps its orders in step with
  // the new names without the library code knowing that queue.
  return library::videos_umbenennen(koerper, dienste.orte, dienste.belegungen,
                                    [&dienste](const library::Umbenennungen& paare) { dienste.fassungen.umbenennen(paare); });
}

HandlerAntwort fassungen_liste(const jobs::FassungenWarteschlange& fassungen) { return fassungen.liste(); }

HandlerAntwort fassung_anlegen(const nlohmann::json& koerper, jobs::FassungenWarteschlange& fassungen) {
  return fassungen.anlegen(koerper);
}

HandlerAntwort fassung_abbrechen(RoutenId id, jobs::FassungenWarteschlange& fassungen) {
  return fassungen.abbrechen(std::string(id.wert));
}

HandlerAntwort fassung_quittieren(RoutenId id, jobs::FassungenWarteschlange& fassungen) {
  return fassungen.quittieren(std::string(id.wert));
}

HandlerAntwort videos_downscale(const nlohmann::json& koerper, jobs::FassungenWarteschlange& fassungen) {
  const nlohmann::json& datei = mitglied(koerper, "file");
  // A missing or non-string "file" is passed on as empty text, so anlegen always finds a string
  // there and decides itself how to answer.
  HandlerAntwort antwort = fassungen.anlegen({{"file", datei.is_string() ? datei : nlohmann::json("")}, {"profil", "p5"}});
  // Both success codes are folded into one: a 200 or 202 whose body has id "a7" becomes 202
  // {"jobId":"a7"}. Other statuses keep their body, which need not hold an id.
  if (antwort.status != 200 && antwort.status != 202) return antwort;
  return {202, nlohmann::json{{"jobId", antwort.koerper["id"]}}};
}

HandlerAntwort videos_loeschen(const nlohmann::json& koerper, const Orte& orte, http::Auslieferungen& auslieferungen) {
  // The callback's result goes back to the deletion, which thereby learns how cutting off the
  // deliveries of that file went.
  return library::videos_loeschen(koerper, orte, auslieferungen.belegungen(), [&](const std::filesystem::path& datei) {
    return auslieferungen.auslieferungen_beenden(datei);
  });
}

}  // namespace fieldreel::server::anbindung
