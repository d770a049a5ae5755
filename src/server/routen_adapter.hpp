#pragma once
// route<&funktion>: turns a plain handler function into a route handler. Each
// parameter of the function is filled by its type:
//
//   const nlohmann::json&            the body object of a JSON route (null otherwise)
//   const http::Abfrageparameter&    the query parameters
//   http::Anfrage&                   the request itself (raw bodies, peer rule)
//   RoutenId                         the <id> of an <id> family route
//   Kontext&, Dienste&               all services
//   const Orte&, Einstellungen&, ProbeCache&, VorschauCache&,
//   jobs::HighlightWarteschlange&, jobs::FassungenWarteschlange&,
//   http::Auslieferungen&, platform::Belegungen&,
//   musik::EigeneMusikLager&, const library::AbrufOptionen&   one service
//
// The function may return HandlerAntwort (= Antwort), RohAntwort, RoutenAntwort,
// or a bare JSON value, which becomes a 200 answer. A parameter of any other
// type, or a const-dropping reference to a service that is only given const
// (Orte&), does not compile. An overloaded function needs a cast to pick one:
// route<static_cast<HandlerAntwort (*)(const nlohmann::json&, const Orte&)>(&f)>.
//
// New services of Dienste get their line in argument() below.

#include <nlohmann/json.hpp>

#include <type_traits>
#include <utility>

#include "server/antwort.hpp"
#include "server/http/abfrage.hpp"
#include "server/http/anfrage.hpp"
#include "server/http/auslieferungen.hpp"
#include "server/routen.hpp"

namespace fieldreel::server {

namespace routen_detail {

template <typename>
inline constexpr bool NIE = false;

template <typename T>
decltype(auto) argument(RoutenAufruf& aufruf) {
  using Art = std::remove_cvref_t<T>;
  if constexpr (std::is_same_v<Art, nlohmann::json>) {
    return (aufruf.koerper);
  } else if constexpr (std::is_same_v<Art, http::Abfrageparameter>) {
    return (aufruf.parameter);
  } else if constexpr (std::is_same_v<Art, http::Anfrage>) {
    return (*aufruf.anfrage);
  } else if constexpr (std::is_same_v<Art, RoutenId>) {
    return RoutenId{aufruf.id};
  } else if constexpr (std::is_same_v<Art, Kontext>) {
    return (aufruf.kontext);
  } else if constexpr (std::is_same_v<Art, Dienste>) {
    return (aufruf.kontext.dienste);
  } else if constexpr (std::is_same_v<Art, Orte>) {
    return (aufruf.kontext.dienste.orte);
  } else if constexpr (std::is_same_v<Art, Einstellungen>) {
    return (aufruf.kontext.dienste.einstellungen);
  } else if constexpr (std::is_same_v<Art, ffmpeg::ProbeCache>) {
    return (aufruf.kontext.dienste.proben);
  } else if constexpr (std::is_same_v<Art, library::VorschauCache>) {
    return (aufruf.kontext.dienste.vorschau);
  } else if constexpr (std::is_same_v<Art, jobs::HighlightWarteschlange>) {
    return (aufruf.kontext.dienste.highlights);
  } else if constexpr (std::is_same_v<Art, jobs::FassungenWarteschlange>) {
    return (aufruf.kontext.dienste.fassungen);
  } else if constexpr (std::is_same_v<Art, http::Auslieferungen>) {
    return (*aufruf.kontext.auslieferungen);
  } else if constexpr (std::is_same_v<Art, platform::Belegungen>) {
    return (aufruf.kontext.dienste.belegungen);
  } else if constexpr (std::is_same_v<Art, musik::EigeneMusikLager>) {
    return (aufruf.kontext.dienste.eigene_musik);
  } else if constexpr (std::is_same_v<Art, library::AbrufOptionen>) {
    return (aufruf.kontext.dienste.abruf);
  } else {
    static_assert(NIE<T>, "route<>: no route argument of this parameter type");
  }
}

template <typename Ergebnis>
RoutenAntwort als_antwort(Ergebnis&& ergebnis) {
  if constexpr (std::is_same_v<std::remove_cvref_t<Ergebnis>, nlohmann::json>) {
    return Antwort{200, std::forward<Ergebnis>(ergebnis)};
  } else {
    return RoutenAntwort(std::forward<Ergebnis>(ergebnis));
  }
}

template <typename Ergebnis, typename... Parameter>
RoutenAntwort aufrufen(Ergebnis (*funktion)(Parameter...), RoutenAufruf& aufruf) {
  return als_antwort(funktion(argument<Parameter>(aufruf)...));
}

}  // namespace routen_detail

template <auto funktion>
RoutenAntwort route(RoutenAufruf& aufruf) {
  return routen_detail::aufrufen(funktion, aufruf);
}

}  // namespace fieldreel::server
