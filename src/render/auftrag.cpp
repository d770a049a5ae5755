#include "render/auftrag.hpp"

#include <fstream>
#include <system_error>

#include "common/text.hpp"
#include "ffmpeg/render_fehler.hpp"
#include "render/daten_adresse.hpp"
#include "render/overlay_konstanten.hpp"

namespace fieldreel::render {

namespace fs = std::filesystem;

namespace {

bool datei_schreiben(const fs::path& pfad, const std::string& bytes) {
  std::ofstream datei(pfad, std::ios::binary | std::ios::trunc);
  if (!datei) return false;
  datei.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  datei.close();
  return static_cast<bool>(datei);
}

const nlohmann::json* glied(const nlohmann::json& objekt, const char* name) {
  if (!objekt.is_object()) return nullptr;
  const auto stelle = objekt.find(name);
  return stelle == objekt.end() ? nullptr : &*stelle;
}

bool schalter(const nlohmann::json& settings, const char* name) {
  const nlohmann::json* wert = glied(settings, name);
  return !(wert && wert->is_boolean() && !wert->get<bool>());
}

std::string text_glied(const nlohmann::json& objekt, const char* name) {
  const nlohmann::json* wert = glied(objekt, name);
  return wert && wert->is_string() ? wert->get<std::string>() : std::string();
}

std::optional<fs::path> logo_schreiben(const nlohmann::json& request, const char* seite, const fs::path& ordner) {
  const nlohmann::json* logos = glied(request, "logos");
  const nlohmann::json* adresse = logos ? glied(*logos, seite) : nullptr;
  if (!adresse || !adresse->is_string() || adresse->get_ref<const std::string&>().empty()) return std::nullopt;
  const auto bytes = daten_adresse_bytes(adresse->get_ref<const std::string&>());
  const fs::path ziel = ordner / (std::string(seite) + ".png");
  if (!bytes) throw RenderFehler(CODE_RENDER_FEHLER, std::string("Logo nicht lesbar (") + seite + ")");
  if (!datei_schreiben(ziel, *bytes)) {
    throw RenderFehler(CODE_RENDER_FEHLER, std::string("Logo nicht gespeichert (") + seite + ")");
  }
  return ziel;
}

std::string zwei_stellen(std::size_t zahl) { return (zahl < 10 ? "0" : "") + std::to_string(zahl); }

std::optional<TafelVorbereitung> tafel_vorbereiten(const nlohmann::json& request, const Groesse& groesse,
                                                   const fs::path& ordner, const SchriftQuelle& schriften) {
  const nlohmann::json* tafel = glied(request, "tafel");
  if (!tafel || !tafel->is_object()) return std::nullopt;
  const nlohmann::json* staende = glied(*tafel, "staende");
  if (!staende || !staende->is_object() || staende->empty()) return std::nullopt;
  auto geometrie = tafel_geometrie(*tafel, groesse.breite);
  if (!geometrie) return std::nullopt;
  TafelVorbereitung vorbereitung;
  vorbereitung.geometrie = *geometrie;
  std::size_t nummer = 0;
  for (const auto& [schluessel, adresse] : staende->items()) {
    if (!adresse.is_string()) return std::nullopt;
    const auto bytes = daten_adresse_bytes(adresse.get_ref<const std::string&>());
    const fs::path ziel = ordner / ("tafel_" + zwei_stellen(nummer++) + ".png");
    if (!bytes || !datei_schreiben(ziel, *bytes)) return std::nullopt;
    vorbereitung.bilder.emplace_back(schluessel, ziel);
  }
  vorbereitung.uhr_schrift = uhr_schrift_bereitlegen(ordner, schriften);
  return vorbereitung;
}

}  // namespace

std::optional<int> aufloesung_hoehe(const nlohmann::json& resolution) {
  if (resolution.is_number_integer()) {
    const auto wert = resolution.get<long long>();
    if (wert > 0 && wert <= 100000) return static_cast<int>(wert);
    return std::nullopt;
  }
  if (resolution.is_number_float()) {
    const double wert = resolution.get<double>();
    if (wert > 0 && wert <= 100000 && wert == static_cast<double>(static_cast<int>(wert))) return static_cast<int>(wert);
    return std::nullopt;
  }
  if (resolution.is_string()) {
    const auto wert = lies_u64(resolution.get_ref<const std::string&>());
    if (wert && *wert > 0 && *wert <= 100000) return static_cast<int>(*wert);
  }
  return std::nullopt;
}

Groesse effektive_groesse(Groesse quelle, std::optional<int> hoehe) {
  if (!hoehe || quelle.hoehe <= 0) return quelle;
  // av_rescale(H, W, 2 × srcH) rounds to the nearest with halves away from zero.
  const long long teiler = 2 * quelle.hoehe;
  const long long halbe_breite = (static_cast<long long>(*hoehe) * quelle.breite + teiler / 2) / teiler;
  return Groesse{halbe_breite * 2, *hoehe};
}

AuftragVorbereitung _auftrag_vorbereiten(const nlohmann::json& request, std::optional<Groesse> quelle,
                                         const fs::path& ordner, const std::optional<SponsorTafelLogo>& sponsor_tafel,
                                         const SchriftQuelle& schriften) {
  AuftragVorbereitung v;
  if (const nlohmann::json* settings = glied(request, "settings"); settings && settings->is_object()) {
    v.settings = *settings;
  }
  if (const nlohmann::json* resolution = glied(v.settings, "resolution")) v.resolution = aufloesung_hoehe(*resolution);
  if (quelle && quelle->breite > 0 && quelle->hoehe > 0) {
    v.effektiv = effektive_groesse(*quelle, v.resolution);
    v.ui_scale = szenen::Bruch(v.effektiv->breite, REFERENCE_WIDTH);
  }
  v.logo_home = logo_schreiben(request, "home", ordner);
  v.logo_away = logo_schreiben(request, "away", ordner);

  const nlohmann::json* titel = glied(request, "titel");
  if (schalter(v.settings, "showTitel") && titel && titel->is_object() && !titel->empty()) {
    v.titel = Titel{text_glied(*titel, "oben"), text_glied(*titel, "unten"),
                    titel_schriften_bereitlegen(ordner, schriften)};
  }
  if (v.effektiv) v.tafel = tafel_vorbereiten(request, *v.effektiv, ordner, schriften);

  std::optional<std::string> gruppe;
  if (const nlohmann::json* wert = glied(request, "groupId"); wert && wert->is_string()) {
    gruppe = wert->get<std::string>();
  }
  const std::string ziel = szenen::ziel_gruppe(gruppe);
  if (const nlohmann::json* markers = glied(request, "markers")) {
    for (szenen::Marker& marker : szenen::marker_liste(*markers)) {
      if (marker.gruppe() == ziel) v.track_markers.push_back(std::move(marker));
    }
  }
  v.show_tracks = schalter(v.settings, "showVerfolgung");
  const std::string stil = text_glied(v.settings, "verfolgungStil");
  if (!stil.empty()) v.verfolgung_stil = stil;
  if (const nlohmann::json* teams = glied(request, "teams"); teams && teams->is_object()) v.teams = *teams;

  if (v.tafel && sponsor_tafel) {
    if (auto platte = sponsor_tafel_geometrie(request.at("tafel"), v.effektiv->breite, *sponsor_tafel)) {
      v.sponsor_platte = SponsorPlatteVorbereitung{*platte, sponsor_tafel->pfad, sponsor_tafel->id};
    }
  }
  return v;
}

}  // namespace fieldreel::render
