/*
 * Produces the checked mix settings from the built-in defaults and a JSON object of overrides. The
 * defaults are written out as JSON, the overrides laid over them, and the merged object is read
 * back field by field, so defaults and overrides pass the same checks. Two tables tie JSON names
 * to struct members and drive both directions. A bad value ends the reading with an exception that
 * carries a code, and no partly filled settings reach the caller.
 */
#include "music/mix_standard.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>

#include "common/text.hpp"
#include "scenes/musik_config.hpp"
#include "scenes/szenen_fehler.hpp"

namespace fieldreel::musik {

namespace {

using nlohmann::json;

// Callers carry on right after their check without a return, which relies on this never coming
// back.
[[noreturn]] void ungueltig(std::string_view schluessel) {
  throw szenen::SzenenFehler("mix_ungueltig", "Ungueltiger Wert fuer " + std::string(schluessel) + ".");
}

// A JSON number that is finite; booleans are no numbers here, although JSON
// libraries would convert them.
double zahl(const json& wert, std::string_view schluessel) {
  if (!wert.is_number()) ungueltig(schluessel);
  double x = wert.get<double>();
  if (!std::isfinite(x)) ungueltig(schluessel);
  return x;
}

// A number that divides or counts something: must lie in (0, hoechstens].
double positiv(const json& wert, std::string_view schluessel, double hoechstens) {
  double x = zahl(wert, schluessel);
  // Written as a negated comparison, so exactly 0 fails as well as anything below.
  if (!(x > 0) || x > hoechstens) ungueltig(schluessel);
  return x;
}

int ganzzahl(const json& wert, std::string_view schluessel, int mindestens, int hoechstens) {
  double x = zahl(wert, schluessel);
  // A whole number written as 2.0 is accepted, 2.5 is not. The range test has to precede the cast,
  // which is undefined for values outside int.
  if (x != std::floor(x) || x < mindestens || x > hoechstens) ungueltig(schluessel);
  return static_cast<int>(x);
}

void bereich(const json& wert, std::string_view schluessel, double& von, double& bis) {
  if (!wert.is_array() || wert.size() != 2) ungueltig(schluessel);
  von = zahl(wert[0], schluessel);
  bis = zahl(wert[1], schluessel);
  // Demands 0 <= von < bis, so an empty range with equal ends is refused too.
  if (!(von >= 0) || !(bis > von)) ungueltig(schluessel);
}

// An override of a nested map replaces only the keys it names; any other value
// replaces the default whole.
void ueberlagern(json& ziel, const json& ueber) {
  // Laying {"b": 3, "c": 4} over {"a": 1, "b": 2} gives a = 1, b = 3, c = 4. Arrays are not
  // merged, so a pair has to be given complete.
  if (ziel.is_object() && ueber.is_object()) {
    for (const auto& [schluessel, wert] : ueber.items()) {
      auto stelle = ziel.find(schluessel);
      if (stelle != ziel.end()) {
        ueberlagern(*stelle, wert);
      } else {
        ziel[schluessel] = wert;
      }
    }
    return;
  }
  ziel = ueber;
}

// The text that `klein` returns is both compared and handed back, so later table lookups use the
// allowed spelling, not the one the user typed.
std::string stufe(const json& wert, const auto& erlaubt, const char* code, const char* text) {
  if (!wert.is_string()) throw szenen::SzenenFehler(code, std::string(text) + ": " + wert.dump());
  std::string klein_text = klein(wert.get<std::string>());
  if (std::find(erlaubt.begin(), erlaubt.end(), klein_text) == erlaubt.end()) {
    throw szenen::SzenenFehler(code, std::string(text) + ": " + wert.get<std::string>());
  }
  return klein_text;
}

// One bad entry rejects the whole table, and the error names the table's key, not the entry.
std::map<std::string, double> zahlen_tabelle(const json& wert, std::string_view schluessel) {
  if (!wert.is_object()) ungueltig(schluessel);
  std::map<std::string, double> tabelle;
  for (const auto& [name, x] : wert.items()) tabelle[name] = zahl(x, schluessel);
  return tabelle;
}

// A number field: any finite number, or one that divides or counts something
// and so must lie in (0, hoechstens].
struct Zahlfeld {
  const char* name;
  // A pointer to a member: the same row serves to read the field from one settings object and to
  // set it in another.
  double MixEinstellungen::*feld;
  double hoechstens = 0;  // 0: any finite number
};
struct Ganzfeld {
  const char* name;
  int MixEinstellungen::*feld;
  int mindestens, hoechstens;
};
using M = MixEinstellungen;

// A number field missing here would be neither written to the defaults nor accepted as an
// override. The rows with a third value are those that must be above 0 and at most that value.
constexpr Zahlfeld ZAHLFELDER[] = {
    {"marker_zusatz_s", &M::marker_zusatz_s},
    {"marker_zusatz_unter", &M::marker_zusatz_unter},
    {"lese_rand_s", &M::lese_rand_s},
    {"pegel_hochpass_hz", &M::pegel_hochpass_hz},
    {"pegel_fenster_s", &M::pegel_fenster_s, 10.0},
    {"pegel_median_s", &M::pegel_median_s, 600.0},
    {"pegel_ueber_db", &M::pegel_ueber_db},
    {"pegel_min_dauer_s", &M::pegel_min_dauer_s},
    {"pegel_min_dbfs", &M::pegel_min_dbfs},
    {"pfiff_nutz_ab_hz", &M::pfiff_nutz_ab_hz},
    {"pfiff_schritt_s", &M::pfiff_schritt_s, 10.0},
    {"pfiff_fenster_s", &M::pfiff_fenster_s, 60.0},
    {"pfiff_streuung_hz", &M::pfiff_streuung_hz},
    {"pfiff_spitzigkeit", &M::pfiff_spitzigkeit},
    {"pfiff_bandanteil_p75", &M::pfiff_bandanteil_p75},
    {"pfiff_min_dbfs", &M::pfiff_min_dbfs},
    {"pfiff_filter_hz", &M::pfiff_filter_hz},
    {"zus_abstand_s", &M::zus_abstand_s},
    {"zus_min_laenge_s", &M::zus_min_laenge_s},
    {"zus_bremse_anteil", &M::zus_bremse_anteil},
    {"bremse_schritt_pegel_db", &M::bremse_schritt_pegel_db},
    {"bremse_schritt_pfiff", &M::bremse_schritt_pfiff},
    {"musik_lufs", &M::musik_lufs},
    {"musik_lufs_annahme", &M::musik_lufs_annahme},
    {"musik_spitze_max_dbtp", &M::musik_spitze_max_dbtp},
    {"original_ziel_lufs", &M::original_ziel_lufs},
    {"original_max_anhebung_db", &M::original_max_anhebung_db},
    {"original_leise_db", &M::original_leise_db},
    {"stumm_lufs", &M::stumm_lufs},
    {"vorlauf_s", &M::vorlauf_s},
    {"absenken_s", &M::absenken_s},
    {"halten_s", &M::halten_s},
    {"original_anheben_s", &M::original_anheben_s},
    {"original_absenken_s", &M::original_absenken_s},
    {"max_sprung_db_10ms", &M::max_sprung_db_10ms},
    {"klickschutz_s", &M::klickschutz_s},
    {"anker_frei_s", &M::anker_frei_s},
};

// Unlike the number fields, each whole number carries both bounds, and both are allowed values
// themselves.
constexpr Ganzfeld GANZFELDER[] = {
    {"ducken_ab_rang", &M::ducken_ab_rang, -1000, 1000},
    // The sound of one section is held in memory: rates above 192 kHz only cost.
    {"pcm_rate", &M::pcm_rate, 1000, 192000},
    {"pfiff_fft", &M::pfiff_fft, 16, 65536},
    {"pfiff_filter_ab", &M::pfiff_filter_ab, 0, 1000000},
    {"zus_max_je_minute", &M::zus_max_je_minute, 0, 1000000},
    // Each step maps and joins all events once more: a bound keeps that finite.
    {"bremse_stufen_max", &M::bremse_stufen_max, 0, 100},
    // A curve of a 90-minute video at 48 kHz is already 1 GiB; more is refused.
    {"rate", &M::rate, 1, 48000},
};

// The keys written here also decide which overrides count, since mix_einstellungen looks each one
// up in this object.
json als_json(const MixEinstellungen& e) {
  json j = json::object();
  for (const auto& f : ZAHLFELDER) j[f.name] = e.*f.feld;
  for (const auto& f : GANZFELDER) j[f.name] = e.*f.feld;
  // Two numbers in braces become a JSON array, the form in which the pairs are read back.
  for (const auto& [art, fenster] : e.marker_fenster) j["marker_fenster"][art] = {fenster.vor_s, fenster.nach_s};
  j["pfiff_band_hz"] = {e.pfiff_band_von_hz, e.pfiff_band_bis_hz};
  j["pfiff_dauer_s"] = {e.pfiff_dauer_min_s, e.pfiff_dauer_max_s};
  j["ducking"] = e.ducking;
  j["original"] = e.original;
  j["ducking_db"] = e.ducking_db;
  j["freigeben_s"] = e.freigeben_s;
  return j;
}

}  // namespace

json mix_standard() { return als_json(MixEinstellungen{}); }

MarkerFenster MixEinstellungen::fenster_fuer(const std::string& art) const {
  auto stelle = marker_fenster.find(art);
  // An unlisted kind falls back to the "custom" entry, and without that to a default-built window.
  if (stelle == marker_fenster.end()) stelle = marker_fenster.find("custom");
  return stelle == marker_fenster.end() ? MarkerFenster{} : stelle->second;
}

double MixEinstellungen::ducking_tiefe_db() const {
  auto stelle = ducking_db.find(ducking);
  // A level without an entry gives 0 dB, which the curves treat as no ducking.
  return stelle == ducking_db.end() ? 0.0 : stelle->second;
}

double MixEinstellungen::freigabe_s() const {
  auto stelle = freigeben_s.find(ducking);
  // Looked up by the ducking level as well, so each level can have its own release time; 0.7 s
  // stands in for a missing entry.
  return stelle == freigeben_s.end() ? 0.7 : stelle->second;
}

MixEinstellungen mix_einstellungen(const json& overrides) {
  // Null counts as no overrides; an array, text or number is refused.
  if (!overrides.is_null() && !overrides.is_object()) {
    throw szenen::SzenenFehler("mix_ungueltig", "Mix-Einstellungen muessen ein Objekt sein.");
  }
  json m = mix_standard();
  if (overrides.is_object()) {
    for (const auto& [schluessel, wert] : overrides.items()) {
      // verlaengern_max belongs to the planner's settings; the events take it along.
      if (m.contains(schluessel) || schluessel == "verlaengern_max") ueberlagern(m[schluessel], wert);
    }
  }
  MixEinstellungen e;
  e.ducking = stufe(m["ducking"], szenen::DUCKING_STUFEN, "unbekannte_ducking_stufe",
                    "Unbekannte Ducking-Stufe");
  e.original = stufe(m["original"], szenen::ORIGINAL_STUFEN, "unbekannter_originalton",
                     "Unbekannter Originalton");

  for (const auto& f : ZAHLFELDER) {
    // An override of null has replaced the default by now and fails here as not being a number.
    e.*f.feld = f.hoechstens > 0 ? positiv(m[f.name], f.name, f.hoechstens) : zahl(m[f.name], f.name);
  }
  for (const auto& f : GANZFELDER) e.*f.feld = ganzzahl(m[f.name], f.name, f.mindestens, f.hoechstens);
  // A negative margin is raised to 0 instead of being rejected.
  e.lese_rand_s = std::max(0.0, e.lese_rand_s);
  if (!m["marker_fenster"].is_object()) ungueltig("marker_fenster");
  // The new object already holds the default windows; emptying the table leaves the merged JSON as
  // its only source.
  e.marker_fenster.clear();
  for (const auto& [art, paar] : m["marker_fenster"].items()) {
    if (!paar.is_array() || paar.size() != 2) ungueltig("marker_fenster");
    // The two values only have to be finite; unlike the ranges below, they may be negative and in
    // either order.
    e.marker_fenster[art] = MarkerFenster{zahl(paar[0], "marker_fenster"), zahl(paar[1], "marker_fenster")};
  }
  bereich(m["pfiff_band_hz"], "pfiff_band_hz", e.pfiff_band_von_hz, e.pfiff_band_bis_hz);
  bereich(m["pfiff_dauer_s"], "pfiff_dauer_s", e.pfiff_dauer_min_s, e.pfiff_dauer_max_s);
  e.ducking_db = zahlen_tabelle(m["ducking_db"], "ducking_db");
  e.freigeben_s = zahlen_tabelle(m["freigeben_s"], "freigeben_s");
  // Absent and null both leave the field at its initial value, so null is a valid way to leave
  // this one setting open.
  if (m.contains("verlaengern_max") && !m["verlaengern_max"].is_null()) {
    e.verlaengern_max = zahl(m["verlaengern_max"], "verlaengern_max");
  }
  return e;
}

}  // namespace fieldreel::musik
