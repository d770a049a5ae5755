#include "jobs/musik_angaben.hpp"

#include <algorithm>
#include <cmath>

#include "common/json_zugriff.hpp"
#include "common/text.hpp"
#include "jobs/anfrage_text.hpp"
#include "render/anfrage_form.hpp"
#include "scenes/musik_config.hpp"
#include "scenes/szenen_fehler.hpp"

namespace fieldreel::jobs {

using nlohmann::json;

namespace {

template <typename Liste>
std::optional<std::string> aus_liste(const Liste& liste, const json& wert) {
  if (!wert.is_string()) return std::nullopt;
  const auto& text = wert.get_ref<const std::string&>();
  for (const auto& eintrag : liste)
    if (text == eintrag) return text;
  return std::nullopt;
}

std::optional<std::int64_t> ganze_zahl(const json& wert) {
  if (wert.is_number_integer()) return wert.get<std::int64_t>();
  if (wert.is_number_unsigned()) {
    const auto u = wert.get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;
    return static_cast<std::int64_t>(u);
  }
  if (wert.is_number_float()) {
    const double d = wert.get<double>();
    if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 9e15) return static_cast<std::int64_t>(d);
  }
  return std::nullopt;
}

}  // namespace

HandlerAntwort musik_ungueltig() {
  return handler_fehler(400, "Die Musik-Angaben sind unvollständig.", "musik_ungueltig");
}

bool adresse_erlaubt(std::string_view url, std::string_view host_endung) {
  constexpr std::string_view schema = "https://";
  if (url.size() < schema.size() || klein(url.substr(0, schema.size())) != schema) return false;
  std::string_view rest = url.substr(schema.size());
  const std::string_view autoritaet = rest.substr(0, rest.find_first_of("/?#"));
  if (autoritaet.find('@') != std::string_view::npos) return false;
  std::string_view host = autoritaet;
  const auto doppelpunkt = autoritaet.rfind(':');
  if (doppelpunkt != std::string_view::npos) {
    host = autoritaet.substr(0, doppelpunkt);
    const auto port = lies_u64(autoritaet.substr(doppelpunkt + 1));
    if (!port || *port != 443) return false;
  }
  if (host.empty()) return false;
  const bool zeichen_gut = std::all_of(host.begin(), host.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-';
  });
  if (!zeichen_gut) return false;
  const std::string host_klein = klein(host);
  const std::string endung = klein(host_endung);
  return host_klein.size() > endung.size() && host_klein.compare(host_klein.size() - endung.size(), endung.size(), endung) == 0;
}

std::variant<json, std::string> quelle_pruefen(const json& quelle, std::string_view host_endung) {
  if (!quelle.is_object()) return std::string("quelle fehlt");
  const json& url = mitglied(quelle, "url");
  if (!url.is_string()) return std::string("url");
  const auto& url_text = url.get_ref<const std::string&>();
  if (url_text.empty() || zeichen(url_text) > MUSIK_URL_ZEICHEN_MAX ||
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
  return json{{"url", url_text}, {"groesse", *bytes}, {"sha256", klein(sha.get_ref<const std::string&>())}};
}

std::optional<json> sync_pruefen(const json& sync) {
  if (!sync.is_null() && !sync.is_object()) return std::nullopt;
  const json& ziel_wert = mitglied(sync, "ziel");
  const json& spielraum_wert = mitglied(sync, "spielraum");
  const auto ziel = ziel_wert.is_null() ? std::optional<std::string>("takt") : aus_liste(szenen::ZIELE, ziel_wert);
  std::optional<std::string> spielraum;
  if (spielraum_wert.is_null()) {
    spielraum = "normal";
  } else if (spielraum_wert.is_string()) {
    for (const auto& eintrag : szenen::SPIELRAEUME)
      if (spielraum_wert.get_ref<const std::string&>() == eintrag.name) spielraum = std::string(eintrag.name);
  }
  if (!ziel || !spielraum) return std::nullopt;
  json ergebnis{{"ziel", *ziel}, {"spielraum", *spielraum}};
  try {
    szenen::konfig(ergebnis);
  } catch (const szenen::SzenenFehler&) {
    return std::nullopt;
  }
  return ergebnis;
}

std::optional<json> musik_angaben_pruefen(const json& musik, std::string_view host_endung) {
  if (!musik.is_object()) return std::nullopt;
  const json& quelle = mitglied(musik, "quelle");
  if (quelle.is_string() && quelle == "eigen") return std::nullopt;
  const json& track = mitglied(musik, "trackId");
  if (!render::ist_uuid_wert(track)) return std::nullopt;
  auto gepruefte_quelle = quelle_pruefen(quelle, host_endung);
  if (!std::holds_alternative<json>(gepruefte_quelle)) return std::nullopt;
  if (!mitglied(musik, "analyse").is_object()) return std::nullopt;
  const json& credit = mitglied(musik, "credit");
  if (!credit.is_object()) return std::nullopt;
  const json& unterdrueckt = mitglied(credit, "nennung_unterdrueckt");
  const json& credit_text = mitglied(credit, "credit_text");
  const bool nennung_da = (unterdrueckt.is_boolean() && unterdrueckt.get<bool>()) ||
                          (credit_text.is_string() && hat_sichtbares_zeichen(credit_text.get_ref<const std::string&>()));
  if (!nennung_da) return std::nullopt;
  const json& ducking_wert = mitglied(musik, "ducking");
  const auto ducking = ducking_wert.is_null() ? std::optional<std::string>(std::string(szenen::DUCKING_STANDARD))
                                              : aus_liste(szenen::DUCKING_STUFEN, ducking_wert);
  if (!ducking) return std::nullopt;
  const json& original_wert = mitglied(musik, "original");
  const auto original = original_wert.is_null() ? std::optional<std::string>(std::string(szenen::ORIGINAL_STANDARD))
                                                : aus_liste(szenen::ORIGINAL_STUFEN, original_wert);
  if (!original) return std::nullopt;
  auto sync = sync_pruefen(mitglied(musik, "sync"));
  if (!sync) return std::nullopt;

  json ergebnis = musik;
  ergebnis["trackId"] = klein(track.get_ref<const std::string&>());
  ergebnis["quelle"] = std::get<json>(std::move(gepruefte_quelle));
  ergebnis["ducking"] = *ducking;
  ergebnis["original"] = *original;
  ergebnis["sync"] = *std::move(sync);
  return ergebnis;
}

}  // namespace fieldreel::jobs
