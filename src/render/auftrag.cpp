/*
 * Turns a checked request into the overlay data of a job and puts the pictures and fonts it needs
 * into the working folder. Control runs through _auftrag_vorbereiten, which fixes the output size
 * first, because the board and the sponsor plate are laid out against its width. Logos, title,
 * board and markers follow, and the plate comes last since it needs an accepted board. A bad logo
 * throws and ends the preparation, while a bad board only leaves its field empty.
 */
#include "render/auftrag.hpp"

#include "common/datei.hpp"
#include "common/text.hpp"
#include "ffmpeg/render_fehler.hpp"
#include "render/daten_adresse.hpp"
#include "render/datei_schreiben.hpp"
#include "render/filter_text.hpp"
#include "render/overlay_konstanten.hpp"
#include "render/render_konstanten.hpp"
#include "render/titel_passung.hpp"

namespace fieldreel::render {

namespace fs = std::filesystem;

namespace {

// An absent address is a normal case and gives nullopt. An address that is present but cannot be
// decoded, or decodes to nothing, throws, so a requested logo is never dropped silently.
std::optional<fs::path> logo_schreiben(const std::optional<std::string>& adresse, const char* seite,
                                       const fs::path& ordner) {
  if (!adresse) return std::nullopt;
  const auto bytes = daten_adresse_bytes(*adresse);
  const fs::path ziel = ordner / (std::string(seite) + ".png");
  if (!bytes) throw ffmpeg::RenderFehler(ffmpeg::CODE_RENDER_FEHLER, std::string("Logo nicht lesbar (") + seite + ")");
  datei_schreiben(ziel, *bytes, std::string("Logo nicht gespeichert (") + seite + ")");
  return ziel;
}

std::string zwei_stellen(std::size_t zahl) { return (zahl < 10 ? "0" : "") + std::to_string(zahl); }

// All or nothing: one state without a usable picture drops the whole board, and pictures already
// written stay in the folder. The write goes straight to datei_synchron_schreiben because
// datei_schreiben would throw and fail the job.
std::optional<TafelVorbereitung> tafel_vorbereiten(const nlohmann::json& tafel, const Groesse& groesse,
                                                   const fs::path& ordner, const SchriftQuelle& schriften) {
  if (!tafel.is_object()) return std::nullopt;
  const auto staende = tafel.find("staende");
  if (staende == tafel.end() || !staende->is_object() || staende->empty()) return std::nullopt;
  auto geometrie = tafel_geometrie(tafel, groesse.breite);
  if (!geometrie) return std::nullopt;
  TafelVorbereitung vorbereitung;
  vorbereitung.geometrie = *geometrie;
  std::size_t nummer = 0;
  // nlohmann::json iterates its keys in sorted order and the file number follows it: "0:0" and
  // "1:0" become tafel_00.png and tafel_01.png. Numbering keeps key characters such as the colon
  // out of the file name.
  for (const auto& [schluessel, adresse] : staende->items()) {
    if (!adresse.is_string()) return std::nullopt;
    const auto bytes = daten_adresse_bytes(adresse.get_ref<const std::string&>());
    const fs::path ziel = ordner / ("tafel_" + zwei_stellen(nummer++) + ".png");
    if (!bytes || datei_synchron_schreiben(ziel, *bytes) != 0) return std::nullopt;
    vorbereitung.bilder.emplace_back(schluessel, ziel);
  }
  vorbereitung.uhr_schrift = uhr_schrift_bereitlegen(ordner, schriften);
  return vorbereitung;
}

// The copied title font of a line, named by its path in the working folder.
std::optional<fs::path> kopie_pfad(const std::optional<std::string>& kopie, const fs::path& ordner) {
  if (!kopie) return std::nullopt;
  return ordner / *kopie;
}

Titel titel_vorbereiten(const Titelzeilen& zeilen, const fs::path& ordner, const SchriftQuelle& schriften,
                        const std::optional<fs::path>& standard) {
  Titel titel{zeilen.oben, zeilen.unten, titel_schriften_bereitlegen(ordner, schriften)};
  // The fonts must already be in place here, since each line is measured in its own copied font.
  titel.breite_oben =
      titel_zeile_messen(titel_oben_zeile(titel.oben), kopie_pfad(titel.schriften.titel, ordner), standard);
  if (titel_zeile_hat_text(titel.unten)) {
    titel.breite_unten =
        titel_zeile_messen(titel_zeile(titel.unten), kopie_pfad(titel.schriften.zeile, ordner), standard);
  }
  return titel;
}

}  // namespace

// All three input forms end in wert and share the final check, so 720, 720.0 and "720" are read
// alike, while 720.5 and NaN leave wert empty.
std::optional<int> aufloesung_hoehe(const nlohmann::json& resolution) {
  std::optional<long long> wert;
  if (resolution.is_number_integer()) {
    wert = resolution.get<long long>();
  } else if (resolution.is_number_float()) {
    const double zahl = resolution.get<double>();
    // The range test first, so that the conversion below never overflows.
    const bool im_bereich = zahl >= AUFLOESUNG_MIN_HOEHE && zahl <= AUFLOESUNG_MAX_HOEHE;
    if (im_bereich && zahl == static_cast<double>(static_cast<long long>(zahl))) wert = static_cast<long long>(zahl);
  } else if (resolution.is_string()) {
    const auto ziffern = lies_u64(resolution.get_ref<const std::string&>());
    // The upper limit is tested while the value is still unsigned, so the cast cannot overflow.
    if (ziffern && *ziffern <= static_cast<std::uint64_t>(AUFLOESUNG_MAX_HOEHE)) wert = static_cast<long long>(*ziffern);
  }
  // x264 with 4:2:0 needs an even height; outside the range the result would be
  // a stamp or a file no player opens, so the source's own height is kept.
  if (!wert || *wert < AUFLOESUNG_MIN_HOEHE || *wert > AUFLOESUNG_MAX_HOEHE || *wert % 2 != 0) return std::nullopt;
  return static_cast<int>(*wert);
}

Groesse effektive_groesse(Groesse quelle, std::optional<int> hoehe) {
  // A source height of zero would make the divisor below zero.
  if (!hoehe || quelle.hoehe <= 0) return quelle;
  // av_rescale(H, W, 2 × srcH) rounds to the nearest with halves away from zero.
  const long long teiler = 2 * quelle.hoehe;
  // Adding half the divisor before the integer division rounds halves up: 854×480 at height 720
  // gives (614880 + 480) / 960 = 641, so the width is 1282. Plain truncation would give 640 and
  // 1280.
  const long long halbe_breite = (static_cast<long long>(*hoehe) * quelle.breite + teiler / 2) / teiler;
  return Groesse{halbe_breite * 2, *hoehe};
}

AuftragVorbereitung _auftrag_vorbereiten(const EinzelAnfrage& anfrage, std::optional<Groesse> quelle,
                                         const fs::path& ordner, const std::optional<SponsorTafelLogo>& sponsor_tafel,
                                         const SchriftQuelle& schriften) {
  AuftragVorbereitung v;
  v.anzeige = anfrage.anzeige;
  v.resolution = anfrage.aufloesung_hoehe;
  // Without a usable source size effektiv stays empty, ui_scale keeps its 1, and neither board nor
  // plate is prepared.
  if (quelle && quelle->breite > 0 && quelle->hoehe > 0) {
    v.effektiv = effektive_groesse(*quelle, v.resolution);
    v.ui_scale = szenen::Bruch(v.effektiv->breite, REFERENCE_WIDTH);
  }
  v.logo_home = logo_schreiben(anfrage.logo_heim_adresse, "home", ordner);
  v.logo_away = logo_schreiben(anfrage.logo_gast_adresse, "away", ordner);

  const std::optional<fs::path> standard = standard_schrift_finden(schriften);
  if (standard) v.stand_zeichen = stand_zeichen(*standard);
  if (anfrage.zeigt_titel && anfrage.titel) v.titel = titel_vorbereiten(*anfrage.titel, ordner, schriften, standard);
  if (v.effektiv) v.tafel = tafel_vorbereiten(anfrage.tafel, *v.effektiv, ordner, schriften);

  const std::string ziel = szenen::ziel_gruppe(anfrage.gruppe);
  for (const szenen::Marker& marker : anfrage.markers) {
    if (marker.gruppe() == ziel) v.track_markers.push_back(marker);
  }
  v.show_tracks = anfrage.zeigt_verfolgung;
  v.verfolgung_stil = anfrage.verfolgung_stil;
  v.teams = anfrage.teams;

  // A board exists only when effektiv was set, so effektiv can be dereferenced here without its
  // own check.
  if (v.tafel && sponsor_tafel) {
    if (auto platte = sponsor_tafel_geometrie(anfrage.tafel, v.effektiv->breite, *sponsor_tafel)) {
      v.sponsor_platte = SponsorPlatteVorbereitung{*platte, sponsor_tafel->pfad, sponsor_tafel->id};
    }
  }
  return v;
}

}  // namespace fieldreel::render
