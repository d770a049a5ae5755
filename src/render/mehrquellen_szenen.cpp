/*
 * Places the recordings of all games on one virtual time axis and turns their markers into
 * sections to cut. szenen_mehrquellen probes the files, builds the axis, forms the sections, notes
 * for each the file it comes from and finally puts title cards into the gaps before the games.
 * This order is binding, as the card step reads the file numbers noted before. The request must
 * have passed auftrag_normiert for personal titles to take effect, and mehrquellen_groesse settles
 * the common picture size from the probed files. Unusable input ends in a RenderFehler.
 */
#include <algorithm>
#include <cmath>

#include "common/json_zugriff.hpp"
#include "common/text.hpp"
#include "ffmpeg/render_fehler.hpp"
#include "render/anfrage_form.hpp"
#include "render/karten_plan.hpp"
#include "render/mehrquellen.hpp"
#include "render/render_konstanten.hpp"
#include "render/titeltafel.hpp"
#include "scenes/segmente.hpp"

namespace fieldreel::render {

namespace fs = std::filesystem;
using nlohmann::json;
using szenen::Bruch;

namespace {

// A title card sits in the middle of the gap before its game.
constexpr double TITELTAFEL_ABSTAND_S = 300.0;

// Marked noreturn because gewaehlte_hoehe ends in a call to it without returning a value.
[[noreturn]] void fehler(const char* code, const std::string& text) { throw ffmpeg::RenderFehler(code, text); }

// Anything that is no array counts as no files. The empty array is static, so the returned
// reference stays valid after the call.
const json& dateien_von(const json& spiel) {
  static const json leer = json::array();
  const json& dateien = mitglied(spiel, "dateien");
  return dateien.is_array() ? dateien : leer;
}

// Probes the files in the order of `pfade`, so index k means the same file here and on the axis.
// The paths form one flat list over all games: two games with 2 and 3 files need exactly 5 paths,
// and a different count is refused rather than matched wrongly.
std::vector<MehrQuelle> quellen_proben(const json& spiele, const std::vector<fs::path>& pfade, const fs::path& ffmpeg,
                                       ffmpeg::ProbeCache& proben) {
  std::size_t dateien = 0;
  for (const json& spiel : spiele) dateien += dateien_von(spiel).size();
  if (dateien == 0 || dateien != pfade.size()) fehler(CODE_QUELLE_FEHLT, "Dateien und Pfade passen nicht zusammen");
  std::vector<MehrQuelle> quellen;
  for (const fs::path& pfad : pfade) {
    // With the error code a path that cannot be examined counts as not found instead of throwing a
    // filesystem error.
    std::error_code fehlercode;
    if (!fs::is_regular_file(pfad, fehlercode)) {
      fehler(CODE_QUELLE_FEHLT, "Video nicht gefunden: " + pfad.filename().string());
    }
    MehrQuelle quelle{pfad, proben.quelle_fuer_schnitt(ffmpeg, pfad)};
    // Later steps dereference the rate without asking, so a file without one is refused here.
    if (!quelle.probe.fps) fehler(ffmpeg::CODE_RENDER_FEHLER, "Bildrate von " + pfad.filename().string() + " unbekannt");
    quellen.push_back(std::move(quelle));
  }
  return quellen;
}

// The file's start and end as imagined kick-offs, so that neither rounding nor
// a music plan moves a section border across a file border.
std::vector<szenen::Marker> mit_dateigrenzen(std::vector<szenen::Marker> markers, const VirtuelleAchse& achse) {
  // File 0 gets the markers "grenze-0-a" and "grenze-0-e" at its start and end. They go into a
  // copy, so the axis keeps only real markers for the goal lists and overlays.
  for (std::size_t k = 0; k < achse.dateien.size(); ++k) {
    const std::string nummer = std::to_string(k);
    markers.push_back(szenen::marker_aus_json(
        json{{"id", "grenze-" + nummer + "-a"}, {"type", "anpfiff"}, {"time", achse.dateien[k].von_s}}));
    markers.push_back(szenen::marker_aus_json(
        json{{"id", "grenze-" + nummer + "-e"}, {"type", "anpfiff"}, {"time", achse.dateien[k].bis_s}}));
  }
  return markers;
}

}  // namespace

// Notes for each cut section the index of the file holding its middle. The middle is used because
// a rounded start or end can fall just outside the file. One frame of tolerance applies on both
// sides: at 25 frames per second a file from 1000 s to 1600 s takes middles from 999.96 up to, but
// not including, 1600.04. A section in no file ends the job.
void dateien_zuordnen(std::vector<szenen::Abschnitt>& abschnitte, const VirtuelleAchse& achse, const Bruch& fps) {
  const Bruch bild = Bruch(1) / fps;
  for (szenen::Abschnitt& abschnitt : abschnitte) {
    // Cards have no recording behind them and keep their own entry in `zusatz`.
    if (ist_karte(abschnitt)) continue;
    if (!abschnitt.zusatz.is_object()) abschnitt.zusatz = json::object();
    const Bruch mitte = (abschnitt.S + abschnitt.E) / Bruch(2);
    const auto datei = std::find_if(achse.dateien.begin(), achse.dateien.end(), [&](const AchsenDatei& d) {
      return mitte >= szenen::sekunden_bruch(d.von_s) - bild && mitte < szenen::sekunden_bruch(d.bis_s) + bild;
    });
    if (datei == achse.dateien.end()) {
      fehler(ffmpeg::CODE_RENDER_FEHLER,
             "Abschnitt bei " + zahl_text(abschnitt.S.als_double(), 3) + " liegt in keiner Datei");
    }
    // Overwrites an earlier number, so the function can be run again after sections have moved.
    abschnitt.zusatz["datei"] = static_cast<std::size_t>(datei - achse.dateien.begin());
  }
}

namespace {

// Adds a card for each game that has a title, at least one cut section and room before its first
// file. It needs the "datei" entries of dateien_zuordnen, through which it finds the game of a
// section.
void titeltafeln_einfuegen(szenen::SzenenObjekt& szenen, const VirtuelleAchse& achse, const json& spiele) {
  const std::int64_t n = titeltafel_bilder(szenen.fps);
  // Cards are gathered apart and added after the loop, because the search below expects a "datei"
  // entry in every section and cards have none.
  std::vector<szenen::Abschnitt> karten;
  for (std::size_t g = 0; g < spiele.size(); ++g) {
    const json& titel = mitglied(spiele[g], "titel");
    if (!titel.is_object() || titel.empty()) continue;
    // A game from which nothing is cut gets no card, as it would announce scenes that do not
    // follow.
    const bool geschnitten = std::any_of(szenen.abschnitte.begin(), szenen.abschnitte.end(), [&](const auto& a) {
      return achse.dateien.at(a.zusatz["datei"].template get<std::size_t>()).spiel == g;
    });
    const auto erste = std::find_if(achse.dateien.begin(), achse.dateien.end(),
                                    [&](const AchsenDatei& d) { return d.spiel == g; });
    if (!geschnitten || erste == achse.dateien.end()) continue;
    // Start frame of the card. For a game whose first file begins at 3600 s the card's middle lies
    // at 3300 s, and half the card's duration is taken off to get its start.
    const std::int64_t s =
        (szenen::sekunden_bruch(erste->von_s - TITELTAFEL_ABSTAND_S - TITELTAFEL_DAUER_S / 2) * szenen.fps).gerundet();
    // A card that would begin before the axis does is left out.
    if (s < 0) continue;
    szenen::Abschnitt karte;
    karte.s_bild = s;
    karte.e_bild = s + n;
    karte.S = Bruch(s) / szenen.fps;
    karte.E = Bruch(s + n) / szenen.fps;
    karte.fest = true;
    karte.zusatz = json{{"titeltafel", g}};
    karten.push_back(std::move(karte));
  }
  szenen.abschnitte.insert(szenen.abschnitte.end(), karten.begin(), karten.end());
  // Sorting by start frame puts each card before its game; the numbers are then assigned again so
  // that they match the positions.
  std::stable_sort(szenen.abschnitte.begin(), szenen.abschnitte.end(),
                   [](const auto& a, const auto& b) { return a.s_bild < b.s_bild; });
  for (std::size_t i = 0; i < szenen.abschnitte.size(); ++i) szenen.abschnitte[i].i = static_cast<int>(i);
}

// An empty result means that no height was chosen and the sources decide. Whole numbers and digit
// strings that aufloesung_hoehe does not accept also fall back to this, for example 2.0, while a
// fraction such as 2.5, a boolean or other text is an error.
std::optional<int> gewaehlte_hoehe(const json& resolution) {
  if (const std::optional<int> hoehe = aufloesung_hoehe(resolution)) return hoehe;
  if (resolution.is_null() || resolution.is_number_integer() || resolution.is_number_unsigned()) return std::nullopt;
  if (resolution.is_string()) {
    const std::string text = resolution.get<std::string>();
    // Taken as unsigned char, since isdigit is undefined for negative values, which bytes beyond
    // ASCII can have.
    const bool ziffern = !text.empty() && std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); });
    if (text == "original" || ziffern) return std::nullopt;
    fehler(ffmpeg::CODE_RENDER_FEHLER, "Aufloesung " + text + " ungueltig");
  }
  if (resolution.is_number_float() && std::floor(resolution.get<double>()) == resolution.get<double>()) return std::nullopt;
  fehler(ffmpeg::CODE_RENDER_FEHLER, "Aufloesung " + resolution.dump() + " ungueltig");
}

}  // namespace

// Gives the first game of a personal video the fixed upper title line and keeps its lower line, or
// an empty one if that is no text. Other requests come back unchanged, and a personal one without
// a usable first game loses only "titelOben".
json auftrag_normiert(const json& anfrage) {
  if (!ist_persoenlich(anfrage)) return anfrage;
  json normiert = anfrage;
  normiert.erase("titelOben");
  json& spiele = normiert["spiele"];
  if (!spiele.is_array() || spiele.empty() || !spiele[0].is_object()) return normiert;
  const json& eigener = mitglied(spiele[0], "titel");
  const json& unten = mitglied(eigener, "unten");
  // The new title is built completely, with a copy of the lower line, before it replaces the
  // object that `unten` may refer to.
  spiele[0]["titel"] = json{{"oben", PERSOENLICH_TITEL}, {"unten", unten.is_string() ? unten : json("")}};
  return normiert;
}

MehrquellenSzenen szenen_mehrquellen(const json& anfrage, const std::vector<fs::path>& pfade, const fs::path& ffmpeg,
                                     ffmpeg::ProbeCache& proben) {
  const json& spiele = mitglied(anfrage, "spiele");
  if (!spiele.is_array() || spiele.empty()) fehler(CODE_KEINE_SZENEN, std::string(KEINE_SZENEN_TEXT));
  MehrquellenSzenen ergebnis;
  ergebnis.quellen = quellen_proben(spiele, pfade, ffmpeg, proben);
  // The first file sets the frame rate of the whole video; files with another rate are brought
  // onto it when they are cut.
  const auto rate = ffmpeg::fps_bruch(*ergebnis.quellen.front().probe.fps);
  const Bruch fps(rate.zaehler, rate.nenner);

  const bool titeltafeln = zwischentitel_art(anfrage) == "titeltafel";
  std::vector<AchsenQuelle> achsen_quellen;
  bool hat_ton = false;
  for (const MehrQuelle& quelle : ergebnis.quellen) {
    achsen_quellen.push_back({quelle.pfad, quelle.probe.dauer});
    // One file with sound is enough for the video to have sound; sections from silent files are
    // filled with silence.
    hat_ton = hat_ton || quelle.probe.hat_ton;
  }
  // Title cards need room before the first game, so the axis begins with a lead only when they are
  // wanted.
  ergebnis.achse = virtuelle_achse(spiele, achsen_quellen, LUECKE_S, szenen::text_liste(mitglied(anfrage, "typen")),
                                   titeltafeln ? TITELTAFEL_VORLAUF_S : 0.0,
                                   szenen::text_liste(mitglied(anfrage, "szenenIds")));
  const EinzelAnfrage gelesen = einzel_anfrage_lesen(anfrage);
  ergebnis.szenen = szenen::abschnitte_aus_markern(mit_dateigrenzen(ergebnis.achse.markers, ergebnis.achse),
                                                   gelesen.gruppe, fps, ergebnis.achse.dauer_s, hat_ton, "mehrere");
  dateien_zuordnen(ergebnis.szenen.abschnitte, ergebnis.achse, fps);
  if (titeltafeln && gelesen.zeigt_titel) titeltafeln_einfuegen(ergebnis.szenen, ergebnis.achse, spiele);
  return ergebnis;
}

// Determines one output size for all files. Files of 1920x1080 and 1280x720 share their aspect
// ratio and pass; without a chosen height the smaller one, 720, is handed to effektive_groesse
// with the first file's size.
Groesse mehrquellen_groesse(const std::vector<MehrQuelle>& quellen, const json& resolution) {
  std::vector<Groesse> groessen;
  for (const MehrQuelle& quelle : quellen) {
    // Zero heights must be refused here, because the ratios below divide by them.
    if (!quelle.probe.breite || !quelle.probe.hoehe || *quelle.probe.breite <= 0 || *quelle.probe.hoehe <= 0) {
      fehler(ffmpeg::CODE_RENDER_FEHLER, "Bildgroesse einer Quelle unbekannt");
    }
    groessen.push_back({*quelle.probe.breite, *quelle.probe.hoehe});
  }
  if (groessen.empty()) fehler(ffmpeg::CODE_RENDER_FEHLER, "Bildgroesse einer Quelle unbekannt");
  const Groesse erste = groessen.front();
  const double verhaeltnis = static_cast<double>(erste.breite) / static_cast<double>(erste.hoehe);
  for (const Groesse& g : groessen) {
    const double eigenes = static_cast<double>(g.breite) / static_cast<double>(g.hoehe);
    // The tolerance is relative to the first file's ratio, so it is equally strict for wide and
    // narrow pictures.
    if (std::abs(eigenes - verhaeltnis) > SEITENVERHAELTNIS_TOLERANZ * verhaeltnis) {
      fehler(CODE_QUELLEN_UNEINHEITLICH, "Seitenverhaeltnis " + std::to_string(g.breite) + "x" + std::to_string(g.hoehe) +
                                             " passt nicht zu " + std::to_string(erste.breite) + "x" +
                                             std::to_string(erste.hoehe));
    }
  }
  std::optional<int> hoehe = gewaehlte_hoehe(resolution);
  if (!hoehe) {
    const bool gleich = std::all_of(groessen.begin(), groessen.end(), [&](const Groesse& g) { return g == erste; });
    // Files of one size keep it exactly and need no scaling.
    if (gleich) return erste;
    hoehe = static_cast<int>(
        std::min_element(groessen.begin(), groessen.end(), [](const auto& a, const auto& b) { return a.hoehe < b.hoehe; })
            ->hoehe);
  }
  return effektive_groesse(erste, hoehe);
}

}  // namespace fieldreel::render
