/*
 * Turns one section's settings into an overlay graph and the list of pictures it reads as extra
 * inputs. _abschnitt_filter first tries the drawn board through tafel_ansicht and falls back to
 * the team logos when that gives nothing; track subtitles and the title follow, and
 * build_segment_filter writes the graph. Both functions append to one input list: a picture's
 * number is its position counted from 1, so entries must not be reordered once numbered.
 */
#include "render/abschnitt_filter.hpp"

#include <algorithm>

#include "render/datei_schreiben.hpp"
#include "render/segment_filter.hpp"
#include "scenes/kreise_ass.hpp"
#include "scenes/tore.hpp"

namespace fieldreel::render {

namespace fs = std::filesystem;

namespace {

// Pads to at least three digits: 7 gives "007", 1234 stays as it is. The length test also keeps
// the unsigned 3 - size() from wrapping.
std::string drei_stellen(int zahl) {
  const std::string text = std::to_string(zahl);
  return text.size() >= 3 ? text : std::string(3 - text.size(), '0') + text;
}

// The board of this section, or nullopt when some score has no picture.
std::optional<TafelAnsicht> tafel_ansicht(const TafelVorbereitung& tafel, const szenen::Segment& segment,
                                          const std::vector<szenen::Marker>& tor_markers,
                                          std::vector<fs::path>& eingaben) {
  // A picture under the key "-" serves all scores, so the lookup below then ignores the score
  // itself.
  const bool ein_bild = std::any_of(tafel.bilder.begin(), tafel.bilder.end(),
                                    [](const auto& bild) { return bild.first == "-"; });
  TafelAnsicht ansicht;
  ansicht.geometrie = tafel.geometrie;
  ansicht.uhr_schrift = tafel.uhr_schrift;
  std::vector<fs::path> benutzt;
  for (const szenen::ScoreIntervall& iv : szenen::_score_intervals(tor_markers, segment.start, segment.end)) {
    const std::string schluessel = ein_bild ? "-" : std::to_string(iv.home) + ":" + std::to_string(iv.away);
    const auto bild = std::find_if(tafel.bilder.begin(), tafel.bilder.end(),
                                   [&](const auto& eintrag) { return eintrag.first == schluessel; });
    if (bild == tafel.bilder.end()) return std::nullopt;
    auto stelle = std::find(benutzt.begin(), benutzt.end(), bild->second);
    if (stelle == benutzt.end()) stelle = benutzt.insert(benutzt.end(), bild->second);
    // With eingaben empty, the first picture gets 1 and the second 2; a picture used again keeps
    // its number. benutzt is appended after the loop, so a score without a picture leaves eingaben
    // untouched.
    const int eingang = static_cast<int>(eingaben.size() + (stelle - benutzt.begin()) + 1);
    // Consecutive intervals with the same picture become one longer piece.
    if (!ansicht.stuecke.empty() && ansicht.stuecke.back().eingang == eingang) {
      ansicht.stuecke.back().bis = iv.end;
    } else {
      ansicht.stuecke.push_back(TafelStueck{eingang, iv.start, iv.end});
    }
  }
  if (ansicht.stuecke.empty()) return std::nullopt;
  eingaben.insert(eingaben.end(), benutzt.begin(), benutzt.end());
  return ansicht;
}

}  // namespace

AbschnittFilter _abschnitt_filter(const AuftragVorbereitung& v, const szenen::Segment& segment, int i,
                                  const std::vector<szenen::Marker>& tor_markers, double uhr_basis,
                                  const fs::path& ordner, const std::string& eingang, std::optional<bool> titel_an) {
  AbschnittFilter ergebnis;
  SegmentFilterAngaben a;
  a.segment = segment;
  a.tor_markers = tor_markers;
  a.anpfiff_time = uhr_basis;
  a.resolution = v.resolution;
  a.ui_scale = v.ui_scale;
  a.teams = v.teams;
  a.eingang = eingang;
  a.show = v.anzeige;
  a.stand_zeichen = v.stand_zeichen;

  if (v.tafel && v.effektiv) a.tafel = tafel_ansicht(*v.tafel, segment, tor_markers, ergebnis.eingaben);
  // The plate needs the board. Its logo follows the board's pictures, so the list size after the
  // push is its input number.
  if (a.tafel && v.sponsor_platte) {
    ergebnis.eingaben.push_back(v.sponsor_platte->logo);
    a.tafel->platte = v.sponsor_platte->geometrie;
    a.tafel->platte_eingang = static_cast<int>(ergebnis.eingaben.size());
    ergebnis.sponsor_gezeigt = true;
  }
  if (!a.tafel) {
    if (v.logo_home) {
      ergebnis.eingaben.push_back(*v.logo_home);
      a.logo_indices.home = static_cast<int>(ergebnis.eingaben.size());
    }
    if (v.logo_away) {
      ergebnis.eingaben.push_back(*v.logo_away);
      a.logo_indices.away = static_cast<int>(ergebnis.eingaben.size());
    }
  }
  if (v.show_tracks && v.effektiv) {
    const auto text = szenen::kreise_ass_text(v.track_markers, segment, static_cast<int>(v.effektiv->breite),
                                              static_cast<int>(v.effektiv->hoehe), v.verfolgung_stil);
    if (text) {
      const std::string name = "kreise_" + drei_stellen(i) + ".ass";
      datei_schreiben(ordner / name, *text, "Spuren nicht gespeichert (" + name + ")");
      // The file lies in ordner, but the bare name is handed on, not the path.
      a.kreise_ass = name;
    }
  }
  // An explicit false also counts, so a caller can hide the title in section 0.
  const bool mit_titel = titel_an.value_or(i == 0);
  if (mit_titel && v.titel) a.titel = v.titel;
  ergebnis.graph = build_segment_filter(a);
  return ergebnis;
}

}  // namespace fieldreel::render
