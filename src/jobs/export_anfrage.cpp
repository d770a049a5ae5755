/*
 * Checks an export request step by step and queues a job once source file, lines and credit are
 * settled. The credit comes from the companion file, or from the video's own metadata when the
 * companion file yields none. The lines sent by the user take precedence over those from the
 * metadata, and karten_zeilen has the last word on both. Each failing step answers at once, so the
 * queue is touched last.
 */
#include "jobs/export_anfrage.hpp"

#include <system_error>

#include "common/dateinamen.hpp"
#include "common/json_zugriff.hpp"
#include "ffmpeg/ffmpeg_lauf.hpp"
#include "ffmpeg/render_fehler.hpp"
#include "library/namen.hpp"
#include "render/abspann.hpp"
#include "render/begleitdateien.hpp"
#include "render/musik_metadaten.hpp"

namespace fieldreel::jobs {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// The credit and the lines of a video without a readable companion file, from
// its own metadata; nullopt without a music marker and credit lines.
std::optional<std::pair<json, std::vector<std::string>>> nennung_aus_metadaten(const Orte& orte, const fs::path& video,
                                                                               bool& hat_kennung) {
  render::MusikNennung nennung;
  try {
    nennung = render::musik_nennung_aus_datei(ffmpeg::find_ffmpeg(orte.get_base_path()), video);
  } catch (const std::exception&) {
    return std::nullopt;
  }
  // Set before the test below, so that the caller can tell a marker without credit lines from a
  // video without a marker.
  hat_kennung = nennung.track_id.has_value();
  if (!nennung.track_id || nennung.zeilen.empty()) return std::nullopt;
  // The first line serves as the credit text, while the complete list is handed back beside it for
  // the card.
  json credit{{"credit_text", nennung.zeilen.front()}, {"nennung_unterdrueckt", false}};
  return std::pair{std::move(credit), std::move(nennung.zeilen)};
}

}  // namespace

HandlerAntwort highlight_export_antwort(const json& koerper, const Orte& orte, HighlightWarteschlange& warteschlange) {
  if (!koerper.is_object()) return handler_fehler(400, UNGUELTIGES_JSON);
  const json& file = mitglied(koerper, "file");
  const std::string gesendet = file.is_string() ? file.get<std::string>() : std::string();
  const fs::path ordner = orte.get_highlights_dir();
  const auto name = library::gesendeter_dateiname(gesendet);
  std::error_code fehler;
  if (!name || name->starts_with(RENDER_ARBEITS_PRAEFIX) || !library::hat_video_endung(*name) ||
      !fs::is_regular_file(ordner / *name, fehler))
    return handler_fehler(404, "Highlight-Video nicht gefunden: " + gesendet);
  const fs::path video = ordner / *name;

  std::optional<std::vector<std::string>> zeilen;
  const json& gegeben = mitglied(koerper, "zeilen");
  // Absent or null lines leave zeilen unset, which counts as not given rather than as an error.
  if (!gegeben.is_null()) {
    zeilen = render::abspann_zeilen_pruefen(gegeben);
    if (!zeilen) return handler_fehler(400, ABSPANN_ZEILEN_UNGUELTIG_TEXT);
  }

  const json begleit = warteschlange.begleit_cache().sidecar_lesen(video);
  json credit = mitglied(begleit, "credit").is_object() ? mitglied(begleit, "credit") : json();
  // For own music the credit is rebuilt from source and title alone, the title taken from the
  // credit or else from the top level of the companion file. The result is an object even when the
  // title is null, so the metadata is not consulted.
  if (mitglied(begleit, "quelle") == "eigen") {
    json titel = nicht_leerer_text_oder_null(credit, "titel");
    if (titel.is_null()) titel = nicht_leerer_text_oder_null(begleit, "titel");
    credit = json{{"quelle", "eigen"}, {"titel", titel}};
  }
  if (credit.is_null()) {
    bool hat_kennung = false;
    auto gelesen = nennung_aus_metadaten(orte, video, hat_kennung);
    if (!gelesen) {
      // A marker or an existing companion file shows that music was recorded but cannot be named;
      // with neither, the video counts as having no music.
      if (hat_kennung || fs::exists(render::sidecar_pfad(video), fehler))
        return handler_fehler(400, MUSIK_NICHT_LESBAR_TEXT, render::CODE_MUSIK_NENNUNG);
      return handler_fehler(400, OHNE_MUSIK_TEXT, render::CODE_OHNE_MUSIK);
    }
    credit = std::move(gelesen->first);
    // An empty list from the user is filled from the metadata just like a missing one.
    if (!zeilen || zeilen->empty()) zeilen = std::move(gelesen->second);
  }
  // The card's rule, checked now: a video whose credit allows no card is told so at once.
  try {
    zeilen = render::karten_zeilen(credit, zeilen);
  } catch (const ffmpeg::RenderFehler& abgelehnt) {
    // The same code as for a video without music, but another text: here a credit was found that
    // allows no card.
    if (abgelehnt.code == render::CODE_OHNE_MUSIK)
      return handler_fehler(400, OHNE_MUSIK_NENNUNG_TEXT, render::CODE_OHNE_MUSIK);
    return handler_fehler(400, MUSIK_NICHT_LESBAR_TEXT, render::CODE_MUSIK_NENNUNG);
  }

  ExportAuftrag auftrag;
  auftrag.quelle_name = *name;
  // "Derby.mov" becomes "Derby (mit Musik-Nennung).mp4".
  auftrag.ziel_name = std::string(library::ohne_endung(*name)) + EXPORT_NAMENSZUSATZ;
  auftrag.credit = std::move(credit);
  auftrag.zeilen = std::move(zeilen);
  const auto id = warteschlange.export_einreihen(std::move(auftrag));
  if (!id) return handler_fehler(429, WARTESCHLANGE_VOLL_TEXT);
  return HandlerAntwort{202, json{{"jobId", *id}}};
}

}  // namespace fieldreel::jobs
