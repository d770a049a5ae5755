#pragma once
// The rules that admit only Fieldreel's own interface, decided from the request
// headers alone (and, for the cloud project address, from the interface's
// configuration file). Pure functions without state; thread-safe.
//
// Header values are read with surrounding white space removed and compared in
// lower case; a content type counts by its media type only (before the first ";").

#include <boost/beast/http/fields.hpp>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace fieldreel::http {

using Kopfzeilen = boost::beast::http::fields;

inline constexpr const char* NUR_EIGENE_OBERFLAECHE = "Nur für die eigene Oberfläche.";

// Host is present and is "127.0.0.1" or "localhost", optionally with ":" and one
// to five digits.
bool ist_lokaler_host(const Kopfzeilen& kopf);
// GET/HEAD on /api/: local Host, Sec-Fetch-Site absent/empty/"same-origin"/"none",
// Origin absent or "http://" + Host.
bool ist_eigene_get_anfrage(const Kopfzeilen& kopf);
// POST: local Host, Origin absent or "http://" + Host, and with json_pflicht the
// content type application/json.
bool ist_eigene_json_anfrage(const Kopfzeilen& kopf, bool json_pflicht = true);
// The raw upload: rules 1 and 2 of the POST rule and application/octet-stream.
bool ist_eigene_roh_anfrage(const Kopfzeilen& kopf);
// The local peer rule: the peer's address is exactly 127.0.0.1.
bool ist_von_hier(std::string_view peer_adresse);

// The backend service's project domain that an accepted cloud project address
// must end in. A setting of the installation, kept in this one place.
inline constexpr std::string_view PROJEKT_DOMAIN = ".supabase.co";

// The cloud project address named in supabase_config.js of the program folder, or
// nullopt when the file is missing or unreadable or the address is not
// "https://" + one label of [a-z0-9-] + projekt_domain.
std::optional<std::string> eingebaute_supabase_url(const std::filesystem::path& programm_ordner,
                                                    std::string_view projekt_domain = PROJEKT_DOMAIN);

}  // namespace fieldreel::http
