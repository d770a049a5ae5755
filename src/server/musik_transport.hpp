#pragma once
// The raw transport of POST /api/musik/eigen: the local peer rule, the length
// checks and reading the file's bytes, before they are handed to the own-music
// import.

#include <functional>
#include <optional>
#include <string>

#include "music/eigene_musik.hpp"
#include "server/antwort.hpp"

namespace fieldreel::http {
class Anfrage;
}

namespace fieldreel::server {

inline constexpr std::size_t MUSIK_LESE_BLOCK_BYTES = 1048576;

// The import: the file's bytes and the X-Dateiname header as sent (nullopt when absent).
using MusikImport = std::function<Antwort(std::string daten, std::optional<std::string> dateiname)>;

// A peer other than 127.0.0.1: 403. A length that is absent, 0 or above
// 50 MiB: 413 "Die Musikdatei ist größer als 50 MB." (positive) or 400
// "Die Datei ist leer.". Each of these refusals is answered first and the
// announced body drained after it (Anfrage::rest_nach_antwort_verwerfen), so
// that a browser still sending reads the answer.
// A body that ends early or stalls: 400 "Die Datei kam nicht vollständig an.".
// Reads in blocks of 1 MiB; memory grows with what arrives, not with the header.
Antwort musik_eigen_annehmen(http::Anfrage& anfrage, const MusikImport& importieren);

// POST /api/musik/eigen: the transport above, handing the bytes to the store's import.
Antwort musik_eigen_route(http::Anfrage& anfrage, musik::EigeneMusikLager& lager);

}  // namespace fieldreel::server
