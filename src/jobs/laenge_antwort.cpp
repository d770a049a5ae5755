/*
 * Works out a highlight's length without rendering it: checks the body, finds the recordings, has
 * anfrage_szenen build the scenes, then sums the frames of their sections. The two lookups return
 * either a value or a finished refusal, and the first refusal ends the request, so the order of
 * the checks decides which error a client sees.
 */
#include "jobs/laenge_antwort.hpp"

#include "common/json_zugriff.hpp"
#include "jobs/anfrage_szenen.hpp"
#include "jobs/anfrage_text.hpp"
#include "jobs/render_anfrage.hpp"
#include "jobs/spiele_form.hpp"
#include "render/anfrage_form.hpp"

namespace fieldreel::jobs {

using nlohmann::json;

HandlerAntwort highlight_laenge_antwort(const json& koerper, const Orte& orte, ffmpeg::ProbeCache& proben) {
  if (!koerper.is_object()) return handler_fehler(400, UNGUELTIGES_JSON);
  auto aufnahmen = anfrage_aufnahmen(koerper, orte);
  if (auto* fehler = std::get_if<HandlerAntwort>(&aufnahmen)) return std::move(*fehler);
  if (!render::ist_spiele_form(koerper) && !mitglied(koerper, "markers").is_array())
    return handler_fehler(400, "markers erforderlich.");

  auto gelesen = anfrage_szenen(koerper, std::get<std::vector<std::filesystem::path>>(aufnahmen), orte, proben);
  if (auto* fehler = std::get_if<HandlerAntwort>(&gelesen)) return std::move(*fehler);
  const szenen::SzenenObjekt& szenen = std::get<szenen::SzenenObjekt>(gelesen);

  json abschnitte = json::array();
  std::int64_t bilder = 0;
  for (const szenen::Abschnitt& abschnitt : szenen.abschnitte) {
    bilder += abschnitt.n_bilder();
    abschnitte.push_back({{"start", szenen::sekunden_6(abschnitt.S)},
                          {"ende", szenen::sekunden_6(abschnitt.E)},
                          {"bilder", abschnitt.n_bilder()}});
  }
  // The total is divided once from whole frames, not added up from rounded sections: three
  // sections of 100 frames at 30000/1001 fps give 10.01 s, while three times the rounded 3.336667
  // s would give 10.010001.
  return {200,
          {{"sekunden", szenen::sekunden_6(szenen::Bruch(bilder) / szenen.fps)},
           {"bilder", bilder},
           {"fps", szenen.fps.als_double()},
           {"abschnitte", std::move(abschnitte)}}};
}

}  // namespace fieldreel::jobs
