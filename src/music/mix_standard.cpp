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
  if (!(x > 0) || x > hoechstens) ungueltig(schluessel);
  return x;
}

int ganzzahl(const json& wert, std::string_view schluessel, int mindestens, int hoechstens) {
  double x = zahl(wert, schluessel);
  if (x != std::floor(x) || x < mindestens || x > hoechstens) ungueltig(schluessel);
  return static_cast<int>(x);
}

void bereich(const json& wert, std::string_view schluessel, double& von, double& bis) {
  if (!wert.is_array() || wert.size() != 2) ungueltig(schluessel);
  von = zahl(wert[0], schluessel);
  bis = zahl(wert[1], schluessel);
  if (!(von >= 0) || !(bis > von)) ungueltig(schluessel);
}

// An override of a nested map replaces only the keys it names; any other value
// replaces the default whole.
void ueberlagern(json& ziel, const json& ueber) {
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

std::string stufe(const json& wert, const auto& erlaubt, const char* code, const char* text) {
  if (!wert.is_string()) throw szenen::SzenenFehler(code, std::string(text) + ": " + wert.dump());
  std::string klein_text = klein(wert.get<std::string>());
  if (std::find(erlaubt.begin(), erlaubt.end(), klein_text) == erlaubt.end()) {
    throw szenen::SzenenFehler(code, std::string(text) + ": " + wert.get<std::string>());
  }
  return klein_text;
}

std::map<std::string, double> zahlen_tabelle(const json& wert, std::string_view schluessel) {
  if (!wert.is_object()) ungueltig(schluessel);
  std::map<std::string, double> tabelle;
  for (const auto& [name, x] : wert.items()) tabelle[name] = zahl(x, schluessel);
  return tabelle;
}

}  // namespace

json mix_standard() {
  return json{
      {"marker_fenster",
       {{"tor", {-0.5, 4.0}}, {"chance", {-0.3, 1.5}}, {"aktion", {-0.3, 1.0}}, {"custom", {-0.3, 1.0}}}},
      {"marker_zusatz_s", 0.5},
      {"marker_zusatz_unter", 0.7},
      {"ducken_ab_rang", 3},
      {"lese_rand_s", 0.6},
      {"pcm_rate", 16000},
      {"pegel_hochpass_hz", 150.0},
      {"pegel_fenster_s", 0.05},
      {"pegel_median_s", 10.0},
      {"pegel_ueber_db", 10.0},
      {"pegel_min_dauer_s", 0.6},
      {"pegel_min_dbfs", -60.0},
      {"pfiff_band_hz", {2300.0, 4600.0}},
      {"pfiff_nutz_ab_hz", 150.0},
      {"pfiff_fft", 1024},
      {"pfiff_schritt_s", 0.02},
      {"pfiff_fenster_s", 0.3},
      {"pfiff_streuung_hz", 60.0},
      {"pfiff_spitzigkeit", 15.0},
      {"pfiff_bandanteil_p75", 0.25},
      {"pfiff_dauer_s", {0.2, 1.5}},
      {"pfiff_min_dbfs", -70.0},
      {"pfiff_filter_hz", 120.0},
      {"pfiff_filter_ab", 3},
      {"zus_abstand_s", 3.0},
      {"zus_min_laenge_s", 1.5},
      {"zus_max_je_minute", 6},
      {"zus_bremse_anteil", 0.4},
      {"bremse_schritt_pegel_db", 2.0},
      {"bremse_schritt_pfiff", 0.05},
      {"bremse_stufen_max", 10},
      {"ducking", szenen::DUCKING_STANDARD},
      {"original", szenen::ORIGINAL_STANDARD},
      {"musik_lufs", -16.0},
      {"musik_lufs_annahme", -14.0},
      {"musik_spitze_max_dbtp", 0.0},
      {"original_ziel_lufs", -20.0},
      {"original_max_anhebung_db", 24.0},
      {"original_leise_db", -6.0},
      {"stumm_lufs", -69.9},
      {"ducking_db", {{"aus", 0.0}, {"leicht", -8.0}, {"stark", -16.0}}},
      {"freigeben_s", {{"leicht", 0.7}, {"stark", 1.1}}},
      {"vorlauf_s", 0.25},
      {"absenken_s", 0.2},
      {"halten_s", 0.4},
      {"original_anheben_s", 0.4},
      {"original_absenken_s", 1.5},
      {"rate", 1000},
      {"max_sprung_db_10ms", 1.0},
      {"klickschutz_s", 0.005},
      {"anker_frei_s", 1.0},
  };
}

MarkerFenster MixEinstellungen::fenster_fuer(const std::string& art) const {
  auto stelle = marker_fenster.find(art);
  if (stelle == marker_fenster.end()) stelle = marker_fenster.find("custom");
  return stelle == marker_fenster.end() ? MarkerFenster{} : stelle->second;
}

double MixEinstellungen::ducking_tiefe_db() const {
  auto stelle = ducking_db.find(ducking);
  return stelle == ducking_db.end() ? 0.0 : stelle->second;
}

double MixEinstellungen::freigabe_s() const {
  auto stelle = freigeben_s.find(ducking);
  return stelle == freigeben_s.end() ? 0.7 : stelle->second;
}

MixEinstellungen mix_einstellungen(const json& overrides) {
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

  if (!m["marker_fenster"].is_object()) ungueltig("marker_fenster");
  for (const auto& [art, paar] : m["marker_fenster"].items()) {
    if (!paar.is_array() || paar.size() != 2) ungueltig("marker_fenster");
    e.marker_fenster[art] = MarkerFenster{zahl(paar[0], "marker_fenster"), zahl(paar[1], "marker_fenster")};
  }
  e.marker_zusatz_s = zahl(m["marker_zusatz_s"], "marker_zusatz_s");
  e.marker_zusatz_unter = zahl(m["marker_zusatz_unter"], "marker_zusatz_unter");
  e.ducken_ab_rang = ganzzahl(m["ducken_ab_rang"], "ducken_ab_rang", -1000, 1000);
  e.lese_rand_s = std::max(0.0, zahl(m["lese_rand_s"], "lese_rand_s"));
  // The sound of one section is held in memory: rates above 192 kHz only cost.
  e.pcm_rate = ganzzahl(m["pcm_rate"], "pcm_rate", 1000, 192000);
  e.pegel_hochpass_hz = zahl(m["pegel_hochpass_hz"], "pegel_hochpass_hz");
  e.pegel_fenster_s = positiv(m["pegel_fenster_s"], "pegel_fenster_s", 10.0);
  e.pegel_median_s = positiv(m["pegel_median_s"], "pegel_median_s", 600.0);
  e.pegel_ueber_db = zahl(m["pegel_ueber_db"], "pegel_ueber_db");
  e.pegel_min_dauer_s = zahl(m["pegel_min_dauer_s"], "pegel_min_dauer_s");
  e.pegel_min_dbfs = zahl(m["pegel_min_dbfs"], "pegel_min_dbfs");
  bereich(m["pfiff_band_hz"], "pfiff_band_hz", e.pfiff_band_von_hz, e.pfiff_band_bis_hz);
  e.pfiff_nutz_ab_hz = zahl(m["pfiff_nutz_ab_hz"], "pfiff_nutz_ab_hz");
  e.pfiff_fft = ganzzahl(m["pfiff_fft"], "pfiff_fft", 16, 65536);
  e.pfiff_schritt_s = positiv(m["pfiff_schritt_s"], "pfiff_schritt_s", 10.0);
  e.pfiff_fenster_s = positiv(m["pfiff_fenster_s"], "pfiff_fenster_s", 60.0);
  e.pfiff_streuung_hz = zahl(m["pfiff_streuung_hz"], "pfiff_streuung_hz");
  e.pfiff_spitzigkeit = zahl(m["pfiff_spitzigkeit"], "pfiff_spitzigkeit");
  e.pfiff_bandanteil_p75 = zahl(m["pfiff_bandanteil_p75"], "pfiff_bandanteil_p75");
  bereich(m["pfiff_dauer_s"], "pfiff_dauer_s", e.pfiff_dauer_min_s, e.pfiff_dauer_max_s);
  e.pfiff_min_dbfs = zahl(m["pfiff_min_dbfs"], "pfiff_min_dbfs");
  e.pfiff_filter_hz = zahl(m["pfiff_filter_hz"], "pfiff_filter_hz");
  e.pfiff_filter_ab = ganzzahl(m["pfiff_filter_ab"], "pfiff_filter_ab", 0, 1000000);
  e.zus_abstand_s = zahl(m["zus_abstand_s"], "zus_abstand_s");
  e.zus_min_laenge_s = zahl(m["zus_min_laenge_s"], "zus_min_laenge_s");
  e.zus_max_je_minute = ganzzahl(m["zus_max_je_minute"], "zus_max_je_minute", 0, 1000000);
  e.zus_bremse_anteil = zahl(m["zus_bremse_anteil"], "zus_bremse_anteil");
  e.bremse_schritt_pegel_db = zahl(m["bremse_schritt_pegel_db"], "bremse_schritt_pegel_db");
  e.bremse_schritt_pfiff = zahl(m["bremse_schritt_pfiff"], "bremse_schritt_pfiff");
  // Each step maps and joins all events once more: a bound keeps that finite.
  e.bremse_stufen_max = ganzzahl(m["bremse_stufen_max"], "bremse_stufen_max", 0, 100);
  if (m.contains("verlaengern_max") && !m["verlaengern_max"].is_null()) {
    e.verlaengern_max = zahl(m["verlaengern_max"], "verlaengern_max");
  }

  e.musik_lufs = zahl(m["musik_lufs"], "musik_lufs");
  e.musik_lufs_annahme = zahl(m["musik_lufs_annahme"], "musik_lufs_annahme");
  e.musik_spitze_max_dbtp = zahl(m["musik_spitze_max_dbtp"], "musik_spitze_max_dbtp");
  e.original_ziel_lufs = zahl(m["original_ziel_lufs"], "original_ziel_lufs");
  e.original_max_anhebung_db = zahl(m["original_max_anhebung_db"], "original_max_anhebung_db");
  e.original_leise_db = zahl(m["original_leise_db"], "original_leise_db");
  e.stumm_lufs = zahl(m["stumm_lufs"], "stumm_lufs");
  e.ducking_db = zahlen_tabelle(m["ducking_db"], "ducking_db");
  e.freigeben_s = zahlen_tabelle(m["freigeben_s"], "freigeben_s");
  e.vorlauf_s = zahl(m["vorlauf_s"], "vorlauf_s");
  e.absenken_s = zahl(m["absenken_s"], "absenken_s");
  e.halten_s = zahl(m["halten_s"], "halten_s");
  e.original_anheben_s = zahl(m["original_anheben_s"], "original_anheben_s");
  e.original_absenken_s = zahl(m["original_absenken_s"], "original_absenken_s");
  // A curve of a 90-minute video at 48 kHz is already 1 GiB; more is refused.
  e.rate = ganzzahl(m["rate"], "rate", 1, 48000);
  e.max_sprung_db_10ms = zahl(m["max_sprung_db_10ms"], "max_sprung_db_10ms");
  e.klickschutz_s = zahl(m["klickschutz_s"], "klickschutz_s");
  e.anker_frei_s = zahl(m["anker_frei_s"], "anker_frei_s");
  return e;
}

}  // namespace fieldreel::musik
