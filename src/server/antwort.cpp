/*
 * Writes a route's result to the connection by visiting the variant: JSON goes straight to
 * sende_json, while a raw answer is streamed from a file, sent as a bare head, or sent as head and
 * bytes.
 */
#include "server/antwort.hpp"

#include "server/http/dateiauslieferung.hpp"

namespace fieldreel::server {

namespace {

struct Sender {
  http::Anfrage& anfrage;

  void operator()(const Antwort& antwort) const { anfrage.sende_json(antwort.status, antwort.koerper); }

  void operator()(const RohAntwort& antwort) const {
    if (const auto* pfad = std::get_if<std::filesystem::path>(&antwort.inhalt)) {
      http::datei_antwort(anfrage, *pfad, antwort.status, antwort.typ, antwort.kopfzeilen);
      return;
    }
    // Must come before the byte case, which would add a type and "Content-Length: 0" to the 304.
    if (antwort.status == 304) {
      anfrage.sende_kopf(304, antwort.kopfzeilen);
      return;
    }
    const std::string& bytes = std::get<std::string>(antwort.inhalt);
    http::Kopfliste kopf{{"Content-Type", antwort.typ}, {"Content-Length", std::to_string(bytes.size())}};
    kopf.insert(kopf.end(), antwort.kopfzeilen.begin(), antwort.kopfzeilen.end());
    // With no bytes to follow, the head must not be announced as having a continuation.
    anfrage.sende_kopf(antwort.status, kopf, bytes.empty() ? http::Fortsetzung::keine : http::Fortsetzung::folgt);
    anfrage.sende_koerper(bytes);
  }
};

}  // namespace

void antwort_senden(http::Anfrage& anfrage, const RoutenAntwort& antwort) { std::visit(Sender{anfrage}, antwort); }

}  // namespace fieldreel::server
