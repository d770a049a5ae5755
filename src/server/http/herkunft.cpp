/*
 * Decides from header values whether a request comes from the program's own interface, and reads
 * the cloud project address from a configuration file. The three request checks begin with the
 * local Host rule and add the Origin comparison; they differ in what they ask of Sec-Fetch-Site or
 * the content type. An absent header is kept apart from an empty one, since some rules accept
 * absence.
 */
#include "server/http/herkunft.hpp"

#include "common/text.hpp"

namespace fieldreel::http {

namespace {

// The trimmed, lower-cased value, or nullopt when the header is absent.
std::optional<std::string> wert(const Kopfzeilen& kopf, std::string_view name) {
  auto it = kopf.find(boost::beast::string_view(name.data(), name.size()));
  if (it == kopf.end()) return std::nullopt;
  const auto roh = it->value();
  return klein(trimmen(std::string_view(roh.data(), roh.size())));
}

bool host_passt(std::string_view host) {
  for (std::string_view name : {std::string_view("127.0.0.1"), std::string_view("localhost")}) {
    if (host.substr(0, name.size()) != name) continue;
    std::string_view rest = host.substr(name.size());
    if (rest.empty()) return true;
    // The name must end here or be followed by a port: "localhost:8080" passes, while
    // "localhost.example" and "localhost:" do not.
    if (rest[0] != ':') continue;
    rest.remove_prefix(1);
    if (rest.empty() || rest.size() > 5) continue;
    bool nur_ziffern = true;
    for (char zeichen : rest) nur_ziffern = nur_ziffern && ist_ziffer(zeichen);
    if (nur_ziffern) return true;
  }
  return false;
}

bool origin_passt(const Kopfzeilen& kopf) {
  const auto origin = wert(kopf, "Origin");
  // Clients may leave Origin out, so its absence is no reason to refuse; a value that is present
  // must match.
  if (!origin) return true;
  const auto host = wert(kopf, "Host");
  return host && *origin == "http://" + *host;
}

std::string medientyp(const Kopfzeilen& kopf) {
  const auto typ = wert(kopf, "Content-Type");
  if (!typ) return {};
  // Without a semicolon find() gives npos and substr() takes the whole value; "application/json;
  // charset=utf-8" becomes "application/json".
  return std::string(trimmen(std::string_view(*typ).substr(0, typ->find(';'))));
}

}  // namespace

bool ist_lokaler_host(const Kopfzeilen& kopf) {
  auto it = kopf.find(boost::beast::http::field::host);
  if (it == kopf.end()) return false;
  const auto roh = it->value();
  return host_passt(klein(trimmen(std::string_view(roh.data(), roh.size()))));
}

bool ist_eigene_get_anfrage(const Kopfzeilen& kopf) {
  if (!ist_lokaler_host(kopf)) return false;
  const auto seite = wert(kopf, "Sec-Fetch-Site");
  if (seite && !seite->empty() && *seite != "same-origin" && *seite != "none") return false;
  return origin_passt(kopf);
}

bool ist_eigene_json_anfrage(const Kopfzeilen& kopf, bool json_pflicht) {
  if (!ist_lokaler_host(kopf) || !origin_passt(kopf)) return false;
  return !json_pflicht || medientyp(kopf) == "application/json";
}

bool ist_eigene_roh_anfrage(const Kopfzeilen& kopf) {
  if (!ist_lokaler_host(kopf) || !origin_passt(kopf)) return false;
  return medientyp(kopf) == "application/octet-stream";
}

// An exact text comparison: other spellings of the local machine, such as "::1", give false.
bool ist_von_hier(std::string_view peer_adresse) { return peer_adresse == "127.0.0.1"; }

std::optional<std::string> eingebaute_supabase_url(const std::filesystem::path& programm_ordner,
                                                    std::string_view projekt_domain) {
  const auto inhalt = datei_lesen((programm_ordner / "supabase_config.js").string());
  if (!inhalt || !ist_gueltiges_utf8(*inhalt)) return std::nullopt;
  const std::string_view text = *inhalt;
  auto ist_leer = [](char z) { return z == ' ' || z == '\t' || z == '\r' || z == '\n' || z == '\f' || z == '\v'; };
  // An occurrence that turns out not to be the wanted declaration is skipped, and the search
  // resumes one character after its start.
  for (std::size_t pos = text.find("const"); pos != std::string_view::npos; pos = text.find("const", pos + 1)) {
    std::size_t i = pos + 5;
    const std::size_t nach_const = i;
    while (i < text.size() && ist_leer(text[i])) ++i;
    if (i == nach_const) continue;  // "const" must be followed by white space
    constexpr std::string_view NAME = "SUPABASE_URL";
    if (text.substr(i, NAME.size()) != NAME) continue;
    i += NAME.size();
    while (i < text.size() && ist_leer(text[i])) ++i;
    if (i >= text.size() || text[i] != '=') continue;
    ++i;
    while (i < text.size() && ist_leer(text[i])) ++i;
    if (i >= text.size() || (text[i] != '\'' && text[i] != '"')) continue;
    const char anfuehrung = text[i];
    const std::size_t ende = text.find(anfuehrung, i + 1);
    if (ende == std::string_view::npos) continue;
    std::string_view adresse = trimmen(text.substr(i + 1, ende - i - 1));
    if (!adresse.empty() && adresse.back() == '/') adresse.remove_suffix(1);
    constexpr std::string_view SCHEMA = "https://";
    // From here on the declaration counts as found: an unsuitable address ends the search with
    // nullopt instead of trying a later one.
    if (adresse.substr(0, SCHEMA.size()) != SCHEMA) return std::nullopt;
    // The length check comes first so that the subtractions here and below cannot wrap below zero.
    if (adresse.size() < SCHEMA.size() + projekt_domain.size() ||
        adresse.substr(adresse.size() - projekt_domain.size()) != projekt_domain) {
      return std::nullopt;
    }
    const std::string_view label =
        adresse.substr(SCHEMA.size(), adresse.size() - SCHEMA.size() - projekt_domain.size());
    if (label.empty()) return std::nullopt;
    for (char zeichen : label) {
      if (!((zeichen >= 'a' && zeichen <= 'z') || ist_ziffer(zeichen) || zeichen == '-')) return std::nullopt;
    }
    return std::string(adresse);
  }
  return std::nullopt;
}

}  // namespace fieldreel::http
