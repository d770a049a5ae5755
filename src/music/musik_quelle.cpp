/*
 * Turns the JSON description of a download into a MusikQuelle, or into the name of the first check
 * it fails. quelle_pruefen reads the fields in turn and hands the address to adresse_erlaubt;
 * gepruefte_quelle wraps it and turns a refusal into an exception. autoritaet_von cuts out the
 * host part both for that check and for host_von, which judges nothing and just yields a name fit
 * for texts. No state is kept between calls.
 */
#include "music/musik_quelle.hpp"

#include <algorithm>
#include <cmath>

#include "common/json_zugriff.hpp"
#include "common/text.hpp"
#include "ffmpeg/render_fehler.hpp"

namespace fieldreel::musik {

using nlohmann::json;

namespace {

constexpr std::string_view SCHEMA = "https://";

std::optional<std::int64_t> ganze_zahl(const json& wert) {
  if (wert.is_number_integer()) return wert.get<std::int64_t>();
  if (wert.is_number_unsigned()) {
    const auto u = wert.get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;
    return static_cast<std::int64_t>(u);
  }
  // A whole number written as a float counts too, so 5000000.0 passes and 1.5 does not. The bound
  // 9e15 lies below 2^53, where doubles still hold whole numbers exactly, and it keeps the cast in
  // range.
  if (wert.is_number_float()) {
    const double d = wert.get<double>();
    if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 9e15) return static_cast<std::int64_t>(d);
  }
  return std::nullopt;
}

// The part between "scheme://" and the first of "/?#".
std::string_view autoritaet_von(std::string_view url) {
  const auto trenner = url.find("://");
  if (trenner == std::string_view::npos) return {};
  const std::string_view rest = url.substr(trenner + 3);
  return rest.substr(0, rest.find_first_of("/?#"));
}

}  // namespace

bool adresse_erlaubt(std::string_view url, std::string_view host_endung) {
  if (url.size() < SCHEMA.size() || klein(url.substr(0, SCHEMA.size())) != SCHEMA) return false;
  const std::string_view autoritaet = autoritaet_von(url);
  if (autoritaet.find('@') != std::string_view::npos) return false;
  std::string_view host = autoritaet;
  const auto doppelpunkt = autoritaet.rfind(':');
  if (doppelpunkt != std::string_view::npos) {
    host = autoritaet.substr(0, doppelpunkt);
    const auto port = lies_u64(autoritaet.substr(doppelpunkt + 1));
    if (!port || *port != 443) return false;
  }
  if (host.empty()) return false;
  // The last colon was taken as the port separator, so "a:443:443" leaves "a:443" as host and
  // fails here on its colon. Brackets, backslashes and percent signs fail too, before the suffix
  // is compared.
  const bool zeichen_gut = std::all_of(host.begin(), host.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-';
  });
  return zeichen_gut && host_gehoert_zu(host, host_endung);
}

std::variant<MusikQuelle, std::string> quelle_pruefen(const json& quelle, std::string_view host_endung) {
  if (!quelle.is_object()) return std::string("quelle fehlt");
  const json& url = mitglied(quelle, "url");
  if (!url.is_string()) return std::string("url");
  const auto& url_text = url.get_ref<const std::string&>();
  // Refuses control characters and spaces. Without the cast, bytes from 0x80 up would be negative
  // where char is signed, and would wrongly count as below 33.
  if (url_text.empty() || anzahl_zeichen_utf8(url_text) > MUSIK_URL_ZEICHEN_MAX ||
      std::any_of(url_text.begin(), url_text.end(), [](char c) { return static_cast<unsigned char>(c) < 33; }))
    return std::string("url");
  if (url_text.find("://") == std::string::npos) return std::string("url");
  if (!adresse_erlaubt(url_text, host_endung)) return std::string("host");
  const json& groesse = mitglied(quelle, "groesse");
  const auto bytes = groesse.is_boolean() ? std::nullopt : ganze_zahl(groesse);
  if (!bytes || *bytes < 1 || *bytes > MUSIK_MAX_GROESSE) return std::string("groesse");
  const json& sha = mitglied(quelle, "sha256");
  if (!sha.is_string() || sha.get_ref<const std::string&>().size() != 64 ||
      !std::all_of(sha.get_ref<const std::string&>().begin(), sha.get_ref<const std::string&>().end(), ist_hex_ziffer))
    return std::string("sha256");
  // Upper-case digits are accepted above but stored in lower case, so one hash has one spelling
  // from here on.
  return MusikQuelle{url_text, *bytes, klein(sha.get_ref<const std::string&>())};
}

MusikQuelle gepruefte_quelle(const json& quelle, std::string_view host_endung) {
  auto ergebnis = quelle_pruefen(quelle, host_endung);
  if (auto* grund = std::get_if<std::string>(&ergebnis)) throw ffmpeg::RenderFehler(CODE_MUSIK_UNGUELTIG, *grund);
  return std::get<MusikQuelle>(std::move(ergebnis));
}

// Uses the same member names that quelle_pruefen reads, so the result can be checked again later.
// It contains the full address, signature included.
json quelle_json(const MusikQuelle& quelle) {
  return json{{"url", quelle.url}, {"groesse", quelle.groesse}, {"sha256", quelle.sha256}};
}

std::string host_von(std::string_view url) {
  std::string_view host = autoritaet_von(url);
  const auto at = host.rfind('@');
  if (at != std::string_view::npos) host = host.substr(at + 1);
  host = host.substr(0, host.find(':'));
  return klein(host);
}

}  // namespace fieldreel::musik
