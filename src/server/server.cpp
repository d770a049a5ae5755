#include "server/server.hpp"

#include "common/protokoll.hpp"
#include "jobs/fassungen_anbindung.hpp"
#include "jobs/render_anbindung.hpp"
#include "jobs/server_schalter.hpp"
#include "library/arbeitsdateien.hpp"
#include "library/bild_caches.hpp"
#include "library/umbenennen_vermerk.hpp"
#include "library/vorschau_aufraeumen.hpp"
#include "platform/prozess.hpp"
#include "render/render_reste.hpp"

#include "server/antwort.hpp"
#include "server/http/auslieferungen.hpp"
#include "server/http/http_kern.hpp"
#include "server/routen.hpp"

namespace fieldreel::server {

namespace {

// The local server: the HTTP core with the API's routes, local-only.
class LokalerServer final : public Server {
 public:
  LokalerServer(Dienste& dienste, std::uint16_t port, const std::string& host)
      : auslieferungen_(std::make_shared<http::Auslieferungen>(dienste.belegungen)),
        kern_(dienste.orte, auslieferungen_,
              api_verteiler(std::make_shared<Kontext>(Kontext{dienste, auslieferungen_})), http::HttpOptionen{},
              host, port) {}

  void serve_forever() override { kern_.serve_forever(); }
  void shutdown() override { kern_.shutdown(); }
  std::uint16_t port() const override { return kern_.port(); }

 private:
  std::shared_ptr<http::Auslieferungen> auslieferungen_;  // shared with the cast server once it exists
  http::HttpKern kern_;
};

}  // namespace

Dienstbestand::Dienstbestand(const Orte& orte, Einstellungen& einstellungen, DienstOptionen optionen)
    : vorschau_(orte),
      highlights_(orte, belegungen_, jobs::render_anbindung(orte, proben_, arbeitsordner_, optionen.schnitt_parallel),
                  [&einstellungen] { return jobs::render_v2_aktiv(einstellungen); }, optionen.laden),
      fassungen_(orte, belegungen_, jobs::fassungen_anbindung(orte, proben_, highlights_)),
      eigene_musik_(orte),
      abruf_(std::move(optionen.abruf)),
      dienste_{orte, einstellungen, proben_, vorschau_, highlights_, fassungen_, belegungen_, eigene_musik_, abruf_} {}

void Dienstbestand::beenden() {
  fassungen_.anhalten();
  arbeitsordner_.schliessen();
  platform::alle_beenden();
  arbeitsordner_.schliessen();
}

std::unique_ptr<Server> create_server(Dienste& dienste, std::uint16_t port, const std::string& host) {
  // The first two clean-ups are not guarded: a data root that cannot be created
  // makes the start fail as a whole.
  library::raeume_alte_arbeitsdateien(dienste.orte);
  // Before anything lists the folders: a rename cut off by a kill is undone,
  // so no video is listed without its credit or upload version without its recording.
  library::unterbrochene_umbenennungen_zuruecknehmen(dienste.orte);
  library::raeume_vorschau(dienste.orte);
  try {
    render::raeume_rendering_reste(dienste.orte.get_highlights_dir());
  } catch (const std::exception& fehler) {
    protokoll(std::string("Aufraeumen der Zusammenschnitte fehlgeschlagen: ") + fehler.what());
  }
  render::raeume_alte_arbeitsordner(dienste.orte.cache_ordner());
  dienste.einstellungen.teildateien_entfernen(platform::prozess_lebt);
  try {
    dienste.fassungen.laden();
  } catch (const std::exception& fehler) {
    protokoll(std::string("fassungen.json nicht gelesen: ") + fehler.what());
  }
  try {
    library::raeume_foto_cache(dienste.orte);
  } catch (const std::exception& fehler) {
    protokoll(std::string("Aufraeumen des Foto-Caches fehlgeschlagen: ") + fehler.what());
  }
  try {
    library::raeume_sponsor_cache(dienste.orte);
  } catch (const std::exception& fehler) {
    protokoll(std::string("Aufraeumen des Sponsor-Caches fehlgeschlagen: ") + fehler.what());
  }
  // The transfer client's version and the workers of transfers and tracking
  // join here as their subsystems arrive.
  dienste.highlights.starten();
  dienste.fassungen.starten();
  return std::make_unique<LokalerServer>(dienste, port, host);
}

}  // namespace fieldreel::server
