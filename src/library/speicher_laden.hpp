#pragma once
// Photos and sponsor logos from signed addresses of the object store, loaded
// straight into a file of a local cache.
//
// The body goes into a ".teil" file of its own (unique per download, created
// exclusively), which replaces the target only once it is complete and has
// the right signature, so two requests for one file never write into each
// other and the cache never holds a partial file under a final name. The
// ".teil" file is gone afterwards in every case. Redirects are never followed.
// The address carries a signature: no failure text holds it, only the host.
//
// Thread-safe: each call has its own connection and file.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

#include "common/curl_griff.hpp"

namespace fieldreel::library {

inline constexpr std::size_t FOTO_MAX_BYTES = 31457280;
inline constexpr std::size_t SPONSOR_LOGO_MAX_BYTES = 1048576;
inline constexpr double SPEICHER_VERBINDEN_S = 10.0;
inline constexpr double SPEICHER_LESEN_S = 60.0;  // no byte arrived for this long

// The store address rule: 1 to 8192 characters without any below 33; https;
// a host (lower-cased) ending in "." + endung (host_gehoert_zu); no user name
// or password; no port or 443. A port part that cannot be read fails.
bool speicher_adresse_erlaubt(const std::string& url, const std::string& endung);

// The host of an address in lower case, or "?" when it has none: all a log may name.
std::string speicher_host(const std::string& url);

// What a file must be: a JPEG photo of at most FOTO_MAX_BYTES, or a PNG logo
// of at most SPONSOR_LOGO_MAX_BYTES whose header gives 1 to 4096 pixels a side.
enum class Speicherart { foto, logo };

struct SpeicherFehler {
  enum class Art { netz, inhalt };  // netz: connection, status, time; inhalt: size or signature
  Art art;
  std::string text;  // German, never the address
};

// Loads url into ziel (replacing it when the load succeeds). nullopt on success.
// Throws std::filesystem::filesystem_error only when the ".teil" file cannot
// be created or written (a full disk, a missing folder).
std::optional<SpeicherFehler> speicher_datei_laden(const std::string& url, const std::filesystem::path& ziel,
                                                   Speicherart art, const CurlZugang& zugang = {});

}  // namespace fieldreel::library
