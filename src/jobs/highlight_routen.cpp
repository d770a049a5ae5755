/*
 * Turns requests on the job list into calls on the queue and its outcomes into HTTP answers.
 * Creating a job runs in a fixed order: check the body, start the music preload if library music
 * is wanted, then queue the order together with that preload. The handlers keep no state of their
 * own and return without waiting for a render.
 */
#include "jobs/highlight_routen.hpp"

#include <variant>

#include "common/host_endung.hpp"
#include "common/json_zugriff.hpp"
#include "ffmpeg/render_fehler.hpp"
#include "music/musik_quelle.hpp"

namespace fieldreel::jobs {

using nlohmann::json;

HandlerAntwort highlights_liste_antwort(HighlightWarteschlange& warteschlange) {
  json jobs = json::array();
  for (json& job : warteschlange.liste()) jobs.push_back(std::move(job));
  return HandlerAntwort{200, json{{"jobs", std::move(jobs)}}};
}

HandlerAntwort highlights_anlegen_antwort(const json& koerper, const Orte& orte, Einstellungen& einstellungen,
                                          HighlightWarteschlange& warteschlange) {
  // Read once, so the body check and the check of the music source judge by the same suffix.
  const std::string host_endung = erlaubte_host_endung(einstellungen);
  auto geprueft = pruefe_render_anfrage(koerper, orte, warteschlange.faehigkeiten(), host_endung);
  // The check gives either a finished error answer or a typed order; nothing has been started yet
  // at this point.
  if (auto* antwort = std::get_if<HandlerAntwort>(&geprueft)) return std::move(*antwort);
  RenderAuftrag auftrag = std::get<RenderAuftrag>(std::move(geprueft));
  if (auftrag.musik == MusikArt::bibliothek) {
    try {
      // Started before queueing so that the music can load while the job waits its turn.
      auftrag.vorladung = warteschlange.vorlader().vorladen(
          musik::gepruefte_quelle(mitglied(mitglied(auftrag.anfrage, "musik"), "quelle"), host_endung));
    } catch (const ffmpeg::RenderFehler& fehler) {
      return handler_fehler(500, "Die Musik ließ sich nicht laden (" + std::string(fehler.what()) + ").",
                            musik::CODE_MUSIK_NICHT_GELADEN);
    }
  }
  const auto id = warteschlange.einreihen(std::move(auftrag));
  // No clean-up is needed here: einreihen has already released the preload when it refuses an
  // order.
  if (!id) return handler_fehler(429, WARTESCHLANGE_VOLL_TEXT);
  return HandlerAntwort{202, json{{"jobId", *id}}};
}

HandlerAntwort highlight_abbrechen_antwort(const std::string& id, HighlightWarteschlange& warteschlange) {
  switch (warteschlange.abbrechen(id)) {
    case AbbruchFolge::unbekannt:
      return handler_fehler(404, AUFTRAG_UNBEKANNT_TEXT);
    case AbbruchFolge::beendet:
      return handler_fehler(409, AUFTRAG_BEENDET_TEXT);
    case AbbruchFolge::abgebrochen:
      break;
  }
  return HandlerAntwort{200, json{{"ok", true}}};
}

}  // namespace fieldreel::jobs
