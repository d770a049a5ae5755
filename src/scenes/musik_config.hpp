#pragma once
// The fixed vocabulary and defaults of the beat-sync planner, and `konfig`,
// which completes and checks the few values a music request may override.
// No state; pure.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

namespace fieldreel::szenen {

inline constexpr std::array<std::string_view, 3> ZIELE{"aus", "beat", "takt"};
struct Spielraum {
  std::string_view name;
  double verlaengern_max;
  double kuerzen_max;
};
inline constexpr std::array<Spielraum, 3> SPIELRAEUME{{{"knapp", 0.15, 0.1}, {"normal", 0.4, 0.15}, {"weit", 0.6, 0.2}}};
inline constexpr std::array<std::string_view, 3> DUCKING_STUFEN{"aus", "leicht", "stark"};
inline constexpr std::string_view DUCKING_STANDARD = "aus";
inline constexpr std::array<std::string_view, 2> ORIGINAL_STUFEN{"leise", "aus"};
inline constexpr std::string_view ORIGINAL_STANDARD = "leise";

// A complete, checked settings object of the planner; the defaults are `STANDARD`.
// Each field also has its line in the settings table of musik_config.cpp, which
// gives its JSON name and kind to both `als_json` and `konfig`.
struct MusikKonfig {
  std::string ziel = "takt";
  std::string spielraum = "normal";
  double verlaengern_max = 0.4;
  double kuerzen_max = 0.15;
  double schutz_vor = 1.5;
  double schutz_nach = 1.0;
  double anker_toleranz = 0.12;
  std::int64_t anker_kandidaten = 5;
  std::int64_t hoehepunkt_kandidaten = 6;
  double abdeckung_min = 0.6;
  double einblenden = 0.8;
  double ausblenden = 3.0;
  double schluss_toleranz = 0.5;
  double kosten_kein_raster = 1.0;
  double kosten_beat_statt_downbeat = 0.35;
  double kosten_je_100ms = 0.1;
  double faktor_kuerzen = 2.0;
  double kosten_je_s_frueher = 0.05;
  double kosten_schnitt_im_pfiff = 0.5;
  bool moment_per_ton = false;

  nlohmann::json als_json() const;  // every key of the defaults
  friend bool operator==(const MusikKonfig&, const MusikKonfig&) = default;
};

inline const MusikKonfig STANDARD{};

// The defaults with the overrides applied: null counts as no overrides, unknown
// keys and null values are ignored, the three clamped keys are clamped. Fails
// with SzenenFehler code "musik_ungueltig" and the German text ("Unbekanntes
// ziel: …", "Unbekannter spielraum: …", "Ungueltiger Wert fuer <key>: …",
// "Einstellungen muessen ein Objekt sein.") for a refused value. konfig of its
// own result's JSON gives the same result.
MusikKonfig konfig(const nlohmann::json& overrides);

}  // namespace fieldreel::szenen
