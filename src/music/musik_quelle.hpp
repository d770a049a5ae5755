#pragma once
// The download source of library music (`quelle` of the music object): a
// short-lived signed address in the object store with the file's size and
// SHA-256, and the checks it must pass before anything is fetched. Pure;
// thread-safe; only gepruefte_quelle throws.

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include <nlohmann/json.hpp>

#include "common/host_endung.hpp"
#include "music/musik_codes.hpp"

namespace fieldreel::musik {

inline constexpr std::int64_t MUSIK_MAX_GROESSE = 50000000;
inline constexpr std::size_t MUSIK_URL_ZEICHEN_MAX = 8192;

// A checked source: sha256 in lower case, groesse 1..MUSIK_MAX_GROESSE.
struct MusikQuelle {
  std::string url;
  std::int64_t groesse = 0;
  std::string sha256;
};

// Whether a download address may be fetched: scheme https, a host (letters,
// digits, dots and hyphens only) that belongs to host_endung (host_gehoert_zu),
// no user name or password, no port or port 443.
bool adresse_erlaubt(std::string_view url, std::string_view host_endung = ERLAUBTE_HOST_ENDUNG);

// The checked source, or the reason it was refused: "quelle fehlt", "url",
// "host", "groesse" or "sha256".
std::variant<MusikQuelle, std::string> quelle_pruefen(const nlohmann::json& quelle,
                                                      std::string_view host_endung = ERLAUBTE_HOST_ENDUNG);

// The checked source; throws ffmpeg::RenderFehler musik_ungueltig with the
// reason of quelle_pruefen as its text.
MusikQuelle gepruefte_quelle(const nlohmann::json& quelle, std::string_view host_endung = ERLAUBTE_HOST_ENDUNG);

// {url, groesse, sha256}: the form the normalised request keeps.
nlohmann::json quelle_json(const MusikQuelle& quelle);

// The host of an address in lower case (empty when it has none): all that
// texts and logs may name, because the address carries its signature.
std::string host_von(std::string_view url);

}  // namespace fieldreel::musik
