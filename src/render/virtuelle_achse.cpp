/*
 * Lays the files of all games on one time line and works out where the match clock reads zero for
 * a section on it. virtuelle_achse walks the games in order with one running offset and one
 * running file index, shifting and filtering each file's markers and collecting kick-offs per
 * game. The uhr_basis functions then read those kick-off lists, which must be ascending. A
 * section's clock reading is its axis time minus the returned base.
 */
#include "render/virtuelle_achse.hpp"

#include <algorithm>
#include <cmath>

#include "common/zeit.hpp"
#include "ffmpeg/render_fehler.hpp"
#include "scenes/bruch.hpp"
#include "scenes/segmente.hpp"
#include "scenes/spieluhr.hpp"

namespace fieldreel::render {

using nlohmann::json;

namespace {

// One microsecond, the resolution of the rounded kick-offs, so rounding cannot put a section that
// starts on a kick-off before it.
constexpr double ZEIT_TOLERANZ_S = 0.000001;

// A missing key, a non-array or a non-object all give the shared empty array, so callers can loop
// without checks. The reference otherwise points into `objekt` and lives no longer than it.
const json& liste_von(const json& objekt, const char* schluessel) {
  static const json leer = json::array();
  if (!objekt.is_object()) return leer;
  const auto it = objekt.find(schluessel);
  return it != objekt.end() && it->is_array() ? *it : leer;
}

// Missing or non-numeric values stay as they are.
void verschieben(json& objekt, const char* schluessel, double versatz_s) {
  const auto it = objekt.find(schluessel);
  if (it == objekt.end()) return;
  if (const auto zahl = szenen::als_zahl(*it)) *it = *zahl + versatz_s;
}

// One marker of file k moved onto the axis (the rules of the header).
json marker_auf_achse(const json& roh, double versatz_s, double dauer_s, std::size_t k, std::size_t spiel) {
  json objekt = roh;
  const szenen::Marker gelesen = szenen::marker_aus_json(roh);
  // The range is taken from the unshifted marker because `dauer_s` is in the file's own time too;
  // the shift has to come after the cut.
  const szenen::Segment clip = szenen::get_marker_clip_range(gelesen);
  // Set even when the marker had no clipEnd, which fixes its derived end. In a file of 3000 s at
  // offset 600, a clip 2995 to 3005 is cut to 3000 and then shifted to 3600.
  objekt["clipEnd"] = std::min(clip.end, dauer_s);
  if (gelesen.ist_highlight() && clip.start >= dauer_s) objekt["excluded"] = true;
  for (const char* schluessel : {"time", "clipStart", "clipEnd", "schluessel"}) verschieben(objekt, schluessel, versatz_s);
  if (auto spuren = objekt.find("verfolgungen"); spuren != objekt.end() && spuren->is_array()) {
    for (json& spur : *spuren) {
      if (!spur.is_object() || !spur.contains("punkte") || !spur["punkte"].is_array()) continue;
      for (json& punkt : spur["punkte"]) {
        if (punkt.is_array() && !punkt.empty()) {
          // Only the first element of a point is a time; the rest stays unshifted.
          if (const auto t = szenen::als_zahl(punkt[0])) punkt[0] = *t + versatz_s;
        }
      }
    }
  }
  objekt["dateiEnde"] = versatz_s + dauer_s;
  objekt["quelle"] = k;
  objekt["spiel"] = spiel;
  return objekt;
}

// The file's own kick-offs on the axis, rounded to six decimals, each once.
std::vector<double> eigene_anpfiffe(const std::vector<szenen::Marker>& markers) {
  std::vector<double> zeiten;
  for (double zeit : szenen::_anpfiffe_alle(markers)) zeiten.push_back(szenen::sekunden_6(zeit));
  // std::unique drops equal neighbours only, so equal times must arrive next to each other.
  // Rounding first makes times within the same microsecond compare equal.
  zeiten.erase(std::unique(zeiten.begin(), zeiten.end()), zeiten.end());
  return zeiten;
}

std::size_t anzahl_bis(const std::vector<double>& anpfiffe, double zeit_s) {
  return static_cast<std::size_t>(
      std::count_if(anpfiffe.begin(), anpfiffe.end(), [&](double a) { return a <= zeit_s + ZEIT_TOLERANZ_S; }));
}

}  // namespace

VirtuelleAchse virtuelle_achse(const json& spiele, const std::vector<AchsenQuelle>& quellen, double luecke_s,
                               const std::optional<std::vector<std::string>>& typen, double vorlauf_s,
                               const std::optional<std::vector<std::string>>& szenen_ids) {
  VirtuelleAchse achse;
  double versatz_s = vorlauf_s;
  // Counts files across all games and is not reset per game, since `quellen` is one flat list.
  std::size_t k = 0;
  const json& spiel_liste = spiele.is_array() ? spiele : json::array();
  for (std::size_t g = 0; g < spiel_liste.size(); ++g) {
    std::vector<double> anpfiffe;
    std::vector<double> eigene;
    for (const json& datei : liste_von(spiel_liste[g], "dateien")) {
      const std::string nummer = std::to_string(k + 1);
      if (k >= quellen.size()) throw ffmpeg::RenderFehler(CODE_QUELLE_FEHLT, "Keine Quelle fuer Datei " + nummer);
      const std::optional<double> dauer = quellen[k].dauer_s;
      if (!dauer || !std::isfinite(*dauer) || *dauer <= 0) {
        throw ffmpeg::RenderFehler(ffmpeg::CODE_RENDER_FEHLER, "Dauer von Datei " + nummer + " unbekannt");
      }
      std::vector<szenen::Marker> markers;
      for (const json& roh : liste_von(datei, "markers")) {
        if (roh.is_object()) markers.push_back(szenen::marker_aus_json(marker_auf_achse(roh, versatz_s, *dauer, k, g)));
      }
      // Filtering comes before the kick-offs are read, so only markers that pass both filters can
      // supply one.
      markers = szenen::szenen_anwenden(szenen::typen_anwenden(markers, typen), szenen_ids);
      const std::vector<double> eigen = eigene_anpfiffe(markers);
      if (eigen.empty()) {
        // The imagined kick-off goes into `anpfiffe` but not `eigene`; uhr_basis_abschnitt chooses
        // between the two lists.
        anpfiffe.push_back(versatz_s);
        achse.ohne_anpfiff.push_back(k);
      }
      anpfiffe.insert(anpfiffe.end(), eigen.begin(), eigen.end());
      eigene.insert(eigene.end(), eigen.begin(), eigen.end());
      achse.markers.insert(achse.markers.end(), markers.begin(), markers.end());
      const json& aufgenommen = datei.is_object() ? datei.value("aufgenommen", json()) : json();
      achse.dateien.push_back({quellen[k].pfad, versatz_s, versatz_s + *dauer, g,
                               aufgenommen.is_string() ? iso_epoch_s(aufgenommen.get<std::string>()) : std::nullopt});
      achse.dauer_s = versatz_s + *dauer;
      // The gap moves only the next offset, so `dauer_s` ends without one. With a lead of 600, a
      // gap of 600 and files of 3000 and 2800 s, the files span 600 to 3600 and 4200 to 7000, and
      // `dauer_s` is 7000.
      versatz_s += *dauer + luecke_s;
      ++k;
    }
    std::sort(anpfiffe.begin(), anpfiffe.end());
    std::sort(eigene.begin(), eigene.end());
    // A game without files still adds empty lists, so the game index stays valid for both.
    achse.anpfiffe_je_spiel.push_back(std::move(anpfiffe));
    achse.eigene_anpfiffe_je_spiel.push_back(std::move(eigene));
  }
  return achse;
}

double uhr_basis(const std::vector<double>& anpfiffe, double start_s, int halbzeit_s) {
  if (anpfiffe.empty()) return 0.0;
  const std::size_t h = anzahl_bis(anpfiffe, start_s);
  if (h == 0) return anpfiffe.front();
  // With kick-offs at 600 and 4200, halves of 2700 s and a start at 4500, h is 2 and the base
  // 1500, so the clock reads 3000 s, or 50:00.
  return anpfiffe[h - 1] - static_cast<double>(h - 1) * halbzeit_s;
}

double uhr_basis_datei(const std::vector<double>& anpfiffe, double start_s, int halbzeit_s, double von_s,
                       double bis_s) {
  const auto erster = std::find_if(anpfiffe.begin(), anpfiffe.end(), [&](double a) {
    return a >= von_s - ZEIT_TOLERANZ_S && a <= bis_s + ZEIT_TOLERANZ_S;
  });
  // With kick-offs at 600 and 4204 and a file starting at 4200, one kick-off lies before 4204. The
  // base is 4204 − 2700 = 1504 and the clock reads 2696 s, or 44:56; uhr_basis alone would give
  // 60:00.
  if (erster != anpfiffe.end() && start_s + ZEIT_TOLERANZ_S < *erster) {
    const auto vorher = static_cast<double>(erster - anpfiffe.begin());
    return *erster - vorher * halbzeit_s;
  }
  return uhr_basis(anpfiffe, start_s, halbzeit_s);
}

double uhr_basis_abschnitt(const VirtuelleAchse& achse, std::size_t datei, double start_s, int halbzeit_s) {
  const AchsenDatei& d = achse.dateien.at(datei);
  const std::vector<double>& eigene = achse.eigene_anpfiffe_je_spiel.at(d.spiel);
  // With no kick-off marked, files at 600 and 4200 count as two halves, and the second starts at
  // 45:00 for halves of 2700 s.
  if (eigene.size() < 2) return uhr_basis_datei(achse.anpfiffe_je_spiel.at(d.spiel), start_s, halbzeit_s, d.von_s, d.bis_s);
  const bool ohne = std::find(achse.ohne_anpfiff.begin(), achse.ohne_anpfiff.end(), datei) != achse.ohne_anpfiff.end();
  if (ohne && datei > 0 && achse.dateien[datei - 1].spiel == d.spiel) {
    const AchsenDatei& vorige = achse.dateien[datei - 1];
    // Steps back one file at a time, so it ends at a file with its own kick-off or at the game's
    // first file. If the previous file ends at 6000 with base 1500 and this one starts at 6600,
    // the base becomes 2100 and the clock goes on at 4500 s.
    return uhr_basis_abschnitt(achse, datei - 1, vorige.bis_s, halbzeit_s) + d.von_s - vorige.bis_s;
  }
  return uhr_basis_datei(eigene, start_s, halbzeit_s, d.von_s, d.bis_s);
}

}  // namespace fieldreel::render
