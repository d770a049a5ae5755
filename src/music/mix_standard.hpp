#pragma once
// The mix settings of the music pass: `MIX_STANDARD` (the defaults of the audio
// events and of the ducking curves) and `mix_einstellungen`, which lays a
// caller's overrides over a deep copy of it and checks the result. Pure; no
// state; thread-safe.

#include <map>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace fieldreel::musik {

// The window around a key moment, seconds before (negative) and after it.
struct MarkerFenster {
  double vor_s = -0.3;
  double nach_s = 1.0;
};

// A complete, checked mix settings object; its default values are
// MIX_STANDARD. Every field has its key of the same name (the two ranges are
// lists of two numbers there, pfiff_band_hz and pfiff_dauer_s) and its line in
// the field table of mix_standard.cpp, which gives both the JSON defaults and
// the checks.
struct MixEinstellungen {
  // Audio events.
  std::map<std::string, MarkerFenster> marker_fenster{
      {"tor", {-0.5, 4.0}}, {"chance", {-0.3, 1.5}}, {"aktion", {-0.3, 1.0}}, {"custom", {-0.3, 1.0}}};
  double marker_zusatz_s = 0.5;
  double marker_zusatz_unter = 0.7;
  int ducken_ab_rang = 3;
  double lese_rand_s = 0.6;
  int pcm_rate = 16000;
  double pegel_hochpass_hz = 150.0;
  double pegel_fenster_s = 0.05;
  double pegel_median_s = 10.0;
  double pegel_ueber_db = 10.0;
  double pegel_min_dauer_s = 0.6;
  double pegel_min_dbfs = -60.0;
  double pfiff_band_von_hz = 2300.0;
  double pfiff_band_bis_hz = 4600.0;
  double pfiff_nutz_ab_hz = 150.0;
  int pfiff_fft = 1024;
  double pfiff_schritt_s = 0.02;
  double pfiff_fenster_s = 0.3;
  double pfiff_streuung_hz = 60.0;
  double pfiff_spitzigkeit = 15.0;
  double pfiff_bandanteil_p75 = 0.25;
  double pfiff_dauer_min_s = 0.2;
  double pfiff_dauer_max_s = 1.5;
  double pfiff_min_dbfs = -70.0;
  double pfiff_filter_hz = 120.0;
  int pfiff_filter_ab = 3;
  double zus_abstand_s = 3.0;
  double zus_min_laenge_s = 1.5;
  int zus_max_je_minute = 6;
  double zus_bremse_anteil = 0.4;
  double bremse_schritt_pegel_db = 2.0;
  double bremse_schritt_pfiff = 0.05;
  int bremse_stufen_max = 10;
  // The planner's widening of sections, when the caller passes it: it widens
  // the sound read around each section.
  std::optional<double> verlaengern_max;

  // Curves and final mix.
  std::string ducking = "aus";   // "aus", "leicht" or "stark"
  std::string original = "leise";  // "leise" or "aus"
  double musik_lufs = -16.0;
  double musik_lufs_annahme = -14.0;
  double musik_spitze_max_dbtp = 0.0;
  double original_ziel_lufs = -20.0;
  double original_max_anhebung_db = 24.0;
  double original_leise_db = -6.0;
  double stumm_lufs = -69.9;
  std::map<std::string, double> ducking_db{{"aus", 0.0}, {"leicht", -8.0}, {"stark", -16.0}};
  std::map<std::string, double> freigeben_s{{"leicht", 0.7}, {"stark", 1.1}};
  double vorlauf_s = 0.25;
  double absenken_s = 0.2;
  double halten_s = 0.4;
  double original_anheben_s = 0.4;
  double original_absenken_s = 1.5;
  int rate = 1000;
  double max_sprung_db_10ms = 1.0;
  double klickschutz_s = 0.005;
  double anker_frei_s = 1.0;

  // The window of a moment's art; an unknown art takes the "custom" window.
  MarkerFenster fenster_fuer(const std::string& art) const;
  // The music reduction of the chosen ducking level, dB (0 without an entry).
  double ducking_tiefe_db() const;
  // The release time of the chosen ducking level (0.7 s without an entry).
  double freigabe_s() const;
};

// The defaults as the JSON settings object (a fresh copy on every call).
nlohmann::json mix_standard();

// MIX_STANDARD with the overrides laid over it: null counts as no overrides,
// unknown keys are ignored, an override of a nested map replaces only the keys
// it names. `ducking` and `original` are lower-cased. Fails with
// szenen::SzenenFehler code "unbekannte_ducking_stufe" or
// "unbekannter_originalton" for an unknown level, and code "mix_ungueltig"
// ("Ungueltiger Wert fuer <key>." or "Mix-Einstellungen muessen ein Objekt
// sein.") for a value of the wrong kind or out of its range.
MixEinstellungen mix_einstellungen(const nlohmann::json& overrides = nullptr);

}  // namespace fieldreel::musik
