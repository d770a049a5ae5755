/*
 * Checks a request, builds its scenes once and runs musik::machbarkeit on them for each usable
 * track, keyed by track id. The checks of body, recordings, tracks and sync come before
 * anfrage_szenen, so a malformed request is refused before any scenes are built. After that, a
 * SzenenFehler from one track's preview stays with that track and does not fail the answer.
 */
#include "jobs/machbarkeit_antwort.hpp"

#include "common/json_zugriff.hpp"
#include "jobs/anfrage_szenen.hpp"
#include "jobs/anfrage_text.hpp"
#include "jobs/highlight_job.hpp"
#include "jobs/musik_angaben.hpp"
#include "jobs/render_anfrage.hpp"
#include "jobs/spiele_form.hpp"
#include "music/planer.hpp"
#include "render/anfrage_form.hpp"
#include "scenes/szenen_fehler.hpp"

namespace fieldreel::jobs {

using nlohmann::json;

namespace {

// The id of a track entry as the answer's key; none for an entry to leave out.
std::optional<std::string> titel_id(const json& eintrag) {
  // Text and whole-number ids share one key space: 42 and "42" both become the key "42", so the
  // later entry overwrites the earlier. A number written with a decimal point, even 4.0, gives no
  // key.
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
    // Only SzenenFehler becomes a null result; any other exception leaves the loop and ends the
    // whole request.
    try {
      ergebnisse[*id] = musik::machbarkeit(szenen, eintrag, sync).als_json();
    } catch (const szenen::SzenenFehler&) {
      ergebnisse[*id] = {{"ergebnis", nullptr}};
    }
  }
  return ergebnisse;
}

}  // namespace

HandlerAntwort machbarkeit_antwort(const json& koerper, const Orte& orte, ffmpeg::ProbeCache& proben) {
  if (!koerper.is_object()) return handler_fehler(400, UNGUELTIGES_JSON);
  const bool spiele_form = render::ist_spiele_form(koerper);
  auto aufnahmen = anfrage_aufnahmen(koerper, orte);
  if (auto* fehler = std::get_if<HandlerAntwort>(&aufnahmen)) return std::move(*fehler);
  const json& tracks = mitglied(koerper, "tracks");
  // 50 tracks pass and 51 do not; an empty list passes and gives an empty result object.
  if (!tracks.is_array() || tracks.size() > MACHBARKEIT_MAX_TITEL ||
      (!spiele_form && !mitglied(koerper, "markers").is_array()))
    return handler_fehler(400, "markers und tracks (höchstens 50) erforderlich.");
  const auto sync = sync_pruefen(mitglied(koerper, "sync"));
  if (!sync) return musik_ungueltig();

  auto szenen = anfrage_szenen(koerper, std::get<std::vector<std::filesystem::path>>(aufnahmen), orte, proben);
  if (auto* fehler = std::get_if<HandlerAntwort>(&szenen)) return std::move(*fehler);
  return {200, {{"ergebnisse", je_titel(std::get<szenen::SzenenObjekt>(szenen), tracks, *sync)}}};
}

}  // namespace fieldreel::jobs
