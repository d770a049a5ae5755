#pragma once
// Images the user names by a web address (a club crest, a sponsor logo),
// fetched by the program because the page may not fetch other origins.
//
// Only public https addresses are fetched: the host is converted to its ASCII
// form (IDNA), resolved once per hop, and every address it resolves to must be
// public; the connection is then pinned to exactly those addresses (libcurl's
// RESOLVE), tried in order under the same TLS name, so a name cannot point
// somewhere else between check and connection. Redirects are followed here,
// not by libcurl, and each hop is checked again. Bounded: 10 s per step, 20 s
// in all, 2 MiB. Nothing is stored on disk.
//
// Logs name only the kind of a failure, never the address. Thread-safe; each
// call uses its own connection and blocks for at most the total time.

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "common/antwort.hpp"
#include "common/curl_griff.hpp"
#include "library/bild_netz.hpp"

namespace fieldreel::library {

inline constexpr std::size_t BILD_ADRESSE_MAX_LAENGE = 4096;
inline constexpr std::size_t BILD_ADRESSE_MAX_BYTES = 2097152;
inline constexpr int BILD_ADRESSE_WEITERLEITUNGEN = 3;
inline constexpr double BILD_ADRESSE_ZEIT_S = 10.0;
inline constexpr double BILD_ADRESSE_GESAMT_S = 20.0;

// How a fetch finds and trusts its server. The program uses the defaults;
// tests give their CA and a resolver that names their server.
struct BildOptionen {
  CurlZugang zugang;                      // only ca_datei is used: the pinning decides where to connect
  Aufloeser aufloeser = system_aufloesen;
};

// Why an address gave no image; fehlerCode is "bild_" + the name.
enum class BildCode { adresse, laden, gross, format };

// The parts of an address that passed the check: https, no user, port 443 or
// none, at most 4096 characters without blanks or control characters.
struct BildAdresse {
  std::string host;  // ASCII form (IDNA), lower case, no trailing dot; IPv6 without brackets
  std::string ziel;  // path ("/" when empty) and "?" + query when there is one
};
std::optional<BildAdresse> bild_adresse_teile(const std::string& url);

struct BildErgebnis {
  std::optional<BildCode> fehler;  // set on failure; then typ and bytes are empty
  std::string typ;                 // the media type by content (bild_art)
  std::string bytes;
};
BildErgebnis bild_von_adresse(const std::string& url, const BildOptionen& optionen = {});

struct AbrufOptionen;  // library/abruf_optionen.hpp

// POST /api/bild/von_adresse {url} → 200 {typ, dataUrl}, or the failure's
// status with {error, fehlerCode}.
HandlerAntwort bild_von_adresse_antwort(const nlohmann::json& koerper, const AbrufOptionen& abruf);

}  // namespace fieldreel::library
