#include "jobs/machbarkeit_antwort.hpp"

#include "common/json_zugriff.hpp"
#include "ffmpeg/ffmpeg_lauf.hpp"
#include "ffmpeg/render_fehler.hpp"
#include "jobs/anfrage_text.hpp"
#include "jobs/highlight_job.hpp"
#include "jobs/musik_angaben.hpp"
#include "jobs/render_anfrage.hpp"
#include "jobs/spiele_form.hpp"
#include "music/planer.hpp"
#include "render/anfrage_form.hpp"
#include "render/genauer_weg.hpp"
#include "render/mehrquellen.hpp"
#include "scenes/szenen_fehler.hpp"

namespace fieldreel::jobs {

using nlohmann::json;

namespace {

// The id of a track entry as the answer's key; none for an entry to leave out.
std::optional<std::string> titel_id(const json& eintrag) {
  const json& id = mitglied(eintrag, "id");
  if (id.is_string() && !id.get_ref<const std::string&>().empty()) return id.get<std::string>();
  if (id.is_number_integer()) return id.dump();
  return std::nullopt;
}

json je_titel(const szenen::SzenenObjekt& szenen, const json& tracks, const json& sync) {
  json ergebnisse = json::object();
  for (const json& eintrag : tracks) {
    if (!eintrag.is_object()) continue;
    const auto id = titel_id(eintrag);
    if (!id) continue;
    try {
      ergebnisse[*id] = musik::machbarkeit(szenen, eintrag, sync).als_json();
    } catch (const szenen::SzenenFehler&) {
      ergebnisse[*id] = {{"ergebnis", nullptr}};
    }
  }
  return ergebnisse;
}

HandlerAntwort nicht_lesbar(std::string_view text, std::string_view code) {
  return handler_fehler(500, "Das Video ließ sich nicht lesen (" + std::string(text) + ").",
                        code_oder(code, ffmpeg::CODE_RENDER_FEHLER));
}

}  // namespace

HandlerAntwort machbarkeit_antwort(const json& koerper, const Orte& orte, ffmpeg::ProbeCache& proben) {
  if (!koerper.is_object()) return handler_fehler(400, UNGUELTIGES_JSON);
  const bool spiele_form = render::ist_spiele_form(koerper);
  std::vector<std::filesystem::path> aufnahmen;
  if (spiele_form) {
    auto pfade = spiele_form_pruefen(koerper, UmfangPflicht::nein, orte.get_videos_dir());
    if (auto* fehler = std::get_if<HandlerAntwort>(&pfade)) return std::move(*fehler);
    aufnahmen = std::get<std::vector<std::filesystem::path>>(std::move(pfade));
  } else {
    const std::string src = text_von(mitglied(koerper, "src"));
    const auto aufnahme = aufnahme_im_ordner(src, orte.get_videos_dir());
    if (!aufnahme) return handler_fehler(404, "Video nicht gefunden: " + src);
    aufnahmen.push_back(*aufnahme);
  }
  const json& tracks = mitglied(koerper, "tracks");
  if (!tracks.is_array() || tracks.size() > MACHBARKEIT_MAX_TITEL ||
      (!spiele_form && !mitglied(koerper, "markers").is_array()))
    return handler_fehler(400, "markers und tracks (höchstens 50) erforderlich.");
  const auto sync = sync_pruefen(mitglied(koerper, "sync"));
  if (!sync) return musik_ungueltig();
  if (!render::sponsor_plaetze(mitglied(koerper, "sponsor")).empty()) return sponsor_nicht_verfuegbar();

  try {
    const auto ffmpeg = ffmpeg::find_ffmpeg(orte.get_base_path());
    const szenen::SzenenObjekt szenen =
        spiele_form ? render::szenen_mehrquellen(render::auftrag_normiert(koerper), aufnahmen, ffmpeg, proben).szenen
                    : render::szenen_fuer(render::einzel_anfrage_lesen(koerper),
                                          proben.quelle_fuer_schnitt(ffmpeg, aufnahmen.front()), aufnahmen.front());
    return {200, {{"ergebnisse", je_titel(szenen, tracks, *sync)}}};
  } catch (const ffmpeg::RenderFehler& fehler) {
    return nicht_lesbar(fehler.text.empty() ? fehler.code : fehler.text, fehler.code);
  } catch (const szenen::SzenenFehler& fehler) {
    return nicht_lesbar(fehler.what(), "");
  } catch (const std::runtime_error& fehler) {
    return nicht_lesbar(fehler.what(), "");
  }
}

}  // namespace fieldreel::jobs
