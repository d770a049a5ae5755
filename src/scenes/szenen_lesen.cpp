/*
 * Rebuilds a scenes object from its JSON form and stops at the first broken rule with an
 * exception. Format and version are tested first, then the frame rate, because every section is
 * laid on the frame grid with it; the order of the sections is checked once all are read. Frame
 * numbers come from the start and the frame count, so a written end time has no influence.
 * Optional fields of the wrong type fall back to defaults rather than failing.
 */
#include "scenes/szenen_lesen.hpp"

#include <algorithm>
#include <cmath>
#include <set>

#include "common/json_zugriff.hpp"
#include "scenes/marker.hpp"
#include "scenes/szenen_fehler.hpp"

namespace fieldreel::szenen {
namespace {

constexpr const char* CODE = "szenen_ungueltig";
constexpr const char* KEIN_OBJEKT = "Kein Szenen-Objekt (format fieldreel-szenen).";
constexpr const char* OHNE_FPS = "Szenen ohne gueltige fps.";
constexpr const char* OHNE_S_N = "Abschnitt ohne gueltiges S/n_bilder.";
constexpr const char* UEBERLAPPEN = "Abschnitte ueberlappen oder sind nicht sortiert.";
constexpr double S_MAX = 1e9;
constexpr double N_BILDER_MAX = 1e12;

// The checks below rely on this not returning: the code after them dereferences optionals without
// testing again.
[[noreturn]] void fehler(const std::string& text) { throw SzenenFehler(CODE, text); }

// The value when it is a list, else an empty list: nlohmann iterates a single
// number as a list of itself.
const nlohmann::json& liste(const nlohmann::json& wert) {
  // Static because a reference to it is returned; a local array would be gone by then.
  static const nlohmann::json leer = nlohmann::json::array();
  return wert.is_array() ? wert : leer;
}

std::string text_oder_leer(const nlohmann::json& objekt, std::string_view schluessel) {
  const auto& wert = mitglied(objekt, schluessel);
  return wert.is_string() ? wert.get<std::string>() : std::string();
}

// The written frame rate as an exact fraction: the first denominator up to
// 1001 whose numerator matches to 1e-9 relative, else the value to whole
// microframes per second.
Bruch bildrate(double fps) {
  for (std::int64_t nenner = 1; nenner <= 1001; ++nenner) {
    // 29.97002997 matches no smaller denominator and becomes 30000/1001, while 25 already matches
    // at 1. Going upwards yields the fraction in lowest terms.
    const double zaehler = std::nearbyint(fps * static_cast<double>(nenner));
    if (zaehler >= 1 && std::abs(zaehler / static_cast<double>(nenner) - fps) <= 1e-9 * fps) {
      return Bruch(static_cast<std::int64_t>(zaehler), nenner);
    }
  }
  return sekunden_bruch(fps);
}

Moment moment_lesen(const nlohmann::json& eintrag, double t) {
  Moment moment;
  moment.marker_id = text_oder_leer(eintrag, "marker_id");
  moment.art = text_oder_leer(eintrag, "art");
  moment.quelle = text_oder_leer(eintrag, "quelle");
  moment.t = sekunden_bruch(t);
  const double rang = als_zahl(mitglied(eintrag, "rang")).value_or(0);
  // Clamped before the cast, as converting a double outside the int range is undefined. Fractions
  // go down: 2.7 gives 2.
  moment.rang = static_cast<int>(std::clamp(std::floor(rang), -1e6, 1e6));
  moment.sicherheit = als_zahl(mitglied(eintrag, "sicherheit")).value_or(0);
  // The presence of the key decides, not its value: als_json writes `team` for goals alone,
  // including goals without a known side.
  moment.ist_tor = eintrag.contains("team");
  const auto& team = mitglied(eintrag, "team");
  if (team.is_string()) moment.team = team.get<std::string>();
  return moment;
}

// `i` and `E` are listed although their values are not used: both are derived anew, and their old
// values must not travel on in `zusatz`.
const std::set<std::string, std::less<>> GELESENE_SCHLUESSEL{"i",          "S",       "E",   "n_bilder",
                                                             "marker_ids", "momente", "fest"};

Abschnitt abschnitt_lesen(const nlohmann::json& eintrag, const Bruch& fps) {
  if (!eintrag.is_object()) fehler(OHNE_S_N);
  const auto S = als_zahl(mitglied(eintrag, "S"));
  const auto n = als_zahl(mitglied(eintrag, "n_bilder"));
  // These limits also keep the frame numbers in range: 1e9 s at 1000 fps is 1e12 frames, and the
  // count adds at most another 1e12, far below the 64-bit limit.
  if (!S || *S < 0 || *S > S_MAX || !n || *n != std::floor(*n) || *n < 1 || *n > N_BILDER_MAX) fehler(OHNE_S_N);
  Abschnitt abschnitt;
  // Snapping to the grid undoes the rounding of the written time: 1.033333 s at 30 fps is
  // 30.99999, hence frame 31, and S becomes exactly 31/30.
  abschnitt.s_bild = (sekunden_bruch(*S) * fps).gerundet();
  abschnitt.e_bild = abschnitt.s_bild + static_cast<std::int64_t>(*n);
  abschnitt.S = Bruch(abschnitt.s_bild) / fps;
  abschnitt.E = Bruch(abschnitt.e_bild) / fps;
  // Only a JSON true counts; 1 or "true" leaves the section unfixed.
  abschnitt.fest = mitglied(eintrag, "fest") == true;
  for (const auto& id : liste(mitglied(eintrag, "marker_ids"))) {
    if (id.is_string()) abschnitt.marker_ids.push_back(id.get<std::string>());
  }
  const auto& momente = mitglied(eintrag, "momente");
  if (!abschnitt.fest && momente.is_array()) {
    for (const auto& m : momente) {
      if (const auto t = als_zahl(mitglied(m, "t"))) abschnitt.momente.push_back(moment_lesen(m, *t));
    }
  }
  for (const auto& [schluessel, wert] : eintrag.items()) {
    if (!GELESENE_SCHLUESSEL.contains(schluessel)) abschnitt.zusatz[schluessel] = wert;
  }
  return abschnitt;
}

}  // namespace

void szenen_pruefen(const SzenenObjekt& objekt) {
  if (objekt.fps <= Bruch(0) || objekt.fps.als_double() > FPS_MAX) fehler(OHNE_FPS);
  std::optional<std::int64_t> vorige_ende;
  for (const auto& abschnitt : objekt.abschnitte) {
    if (abschnitt.n_bilder() < 1) fehler(OHNE_S_N);
    // Touching sections pass, since the end frame is exclusive. Comparing with the previous
    // section is enough because each has at least one frame, so the ends ascend.
    if (vorige_ende && abschnitt.s_bild < *vorige_ende) fehler(UEBERLAPPEN);
    vorige_ende = abschnitt.e_bild;
  }
}

SzenenObjekt szenen_aus_json(const nlohmann::json& objekt) {
  if (!objekt.is_object() || mitglied(objekt, "format") != "fieldreel-szenen") fehler(KEIN_OBJEKT);
  const auto& version = mitglied(objekt, "version");
  // Numbers compare by value, so 1.0 is accepted as well as 1.
  if (!version.is_number() || version != 1) {
    fehler("Szenen-Version " + version.dump() + " wird nicht unterstuetzt.");
  }
  const auto& quelle = mitglied(objekt, "quelle");
  const auto fps = als_zahl(mitglied(quelle, "fps"));
  if (!fps || *fps <= 0 || *fps > FPS_MAX) fehler(OHNE_FPS);

  SzenenObjekt szenen;
  szenen.fps = bildrate(*fps);
  // A tiny positive rate can become 0 when taken to whole millionths, and the sections divide by
  // it.
  if (szenen.fps <= Bruch(0)) fehler(OHNE_FPS);
  if (const auto& datei = mitglied(quelle, "datei"); datei.is_string()) szenen.datei = datei.get<std::string>();
  szenen.dauer = als_zahl(mitglied(quelle, "dauer"));
  // Sound is assumed unless the field is explicitly false.
  szenen.hat_ton = mitglied(quelle, "hat_ton") != false;
  if (const auto& gruppe = mitglied(objekt, "gruppe_id"); gruppe.is_string())
    szenen.gruppe_id = gruppe.get<std::string>();
  for (const auto& anpfiff : liste(mitglied(objekt, "anpfiffe"))) {
    if (const auto t = als_zahl(anpfiff)) szenen.anpfiffe.push_back(*t);
  }
  std::sort(szenen.anpfiffe.begin(), szenen.anpfiffe.end());

  const auto& abschnitte = mitglied(objekt, "abschnitte");
  if (!abschnitte.is_null() && !abschnitte.is_array()) fehler(KEIN_OBJEKT);
  // Iterating null runs zero times, so an object without `abschnitte` yields no sections.
  for (const auto& eintrag : abschnitte) {
    Abschnitt abschnitt = abschnitt_lesen(eintrag, szenen.fps);
    abschnitt.i = static_cast<int>(szenen.abschnitte.size());
    szenen.abschnitte.push_back(std::move(abschnitt));
  }
  szenen_pruefen(szenen);
  return szenen;
}

}  // namespace fieldreel::szenen
