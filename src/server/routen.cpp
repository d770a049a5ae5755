#include "server/routen.hpp"

#include <array>

#include "server/http/anfrage.hpp"
#include "server/version_antwort.hpp"

namespace fieldreel {

namespace {

Antwort version_route(http::Anfrage&, Kontext& kontext, const nlohmann::json&) {
  return {200, version_antwort(kontext.dienste.orte, kontext.dienste.einstellungen)};
}

// GET routes first, then POST routes, each in the order in which they are tested.
// Only routes whose handlers exist stand here; an unknown GET goes on to file
// delivery, an unknown POST ends with 404.
constexpr std::array ROUTEN = {
    Route{Methode::get, "/api/version", "", Koerperart::keiner, &version_route},
};

bool passt(const Route& route, std::string_view pfad) {
  if (route.endung.empty()) return pfad == route.pfad;
  return pfad.size() >= route.pfad.size() + route.endung.size() && pfad.substr(0, route.pfad.size()) == route.pfad &&
         pfad.substr(pfad.size() - route.endung.size()) == route.endung;
}

bool ausfuehren(Methode methode, http::Anfrage& anfrage, Kontext& kontext) {
  const Route* route = route_finden(methode, anfrage.pfad());
  if (route == nullptr) return false;
  nlohmann::json koerper;
  if (methode == Methode::post && route->koerper == Koerperart::json) {
    auto gelesen = anfrage.lies_json_koerper();
    if (auto* fehler = std::get_if<http::KoerperFehler>(&gelesen)) {
      anfrage.sende_json(fehler->status, {{"error", fehler->text}});
      return true;
    }
    koerper = std::move(std::get<nlohmann::json>(gelesen));
    if (!koerper.is_object()) {
      anfrage.sende_json(400, {{"error", http::UNGUELTIGES_JSON}});
      return true;
    }
  }
  const Antwort antwort = route->handler(anfrage, kontext, koerper);
  anfrage.sende_json(antwort.status, antwort.koerper);
  return true;
}

}  // namespace

std::span<const Route> routen() { return ROUTEN; }

const Route* route_finden(Methode methode, std::string_view pfad) {
  for (const Route& route : ROUTEN) {
    if (route.methode == methode && passt(route, pfad)) return &route;
  }
  return nullptr;
}

http::Verteiler api_verteiler(std::shared_ptr<Kontext> kontext) {
  return {
      [kontext](http::Anfrage& anfrage) { return ausfuehren(Methode::get, anfrage, *kontext); },
      [kontext](http::Anfrage& anfrage) { return ausfuehren(Methode::post, anfrage, *kontext); },
  };
}

}  // namespace fieldreel
