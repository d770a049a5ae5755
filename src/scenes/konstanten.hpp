#pragma once
// The fixed values of the scene rules. The interface receives the scene values
// through the constants request and draws its scene ranges by the same numbers.

#include <array>
#include <cstdint>
#include <string_view>

namespace fieldreel::szenen {

inline constexpr double SZENE_STANDARDLAENGE = 10.0;   // s, clip length without clipEnd
inline constexpr double TOR_ZAEHLT_VOR_ENDE = 2.0;     // s before the clip end a goal counts
inline constexpr double LIVE_VORLAUF_S = 15.0;         // live scene starts this long before the tap
inline constexpr double LIVE_NACHLAUF_S = 5.0;         // and ends this long after it
inline constexpr double LIVE_TIPP_VERSATZ_S = 3.0;     // a live goal counts this long before the tap
inline constexpr double GEOMETRIE_TOLERANZ_S = 0.05;   // tolerance of the live-scene geometry
inline constexpr double MOMENT_RAND_S = 0.5;           // estimated moments keep this far from section ends
inline constexpr double KUERZEN_AB_S = 1.0;            // sections at least this long are "long"
inline constexpr int HALFTIME_NOMINAL_SECONDS = 2700;
inline constexpr int HALBZEIT_MINUTEN_MIN = 5;
inline constexpr int HALBZEIT_MINUTEN_MAX = 60;
inline constexpr int VORSTAND_MAX = 999;
inline constexpr int ANPFIFFE_VORHER_MAX = 20;
inline constexpr double VORSTAND_ZEIT = -1000000000.0;

inline constexpr std::array<std::string_view, 4> HIGHLIGHT_TYPES{"tor", "chance", "aktion", "custom"};
inline constexpr std::array<std::string_view, 2> LIVE_ID_PRAEFIXE{"live-", "trk-"};
inline constexpr std::array<std::string_view, 2> TAFEL_QUELLEN{"tafel", "tafel_live"};
inline constexpr std::array<std::string_view, 8> MOMENT_QUELLEN{"schluessel", "tafel", "tafel_live", "live",
                                                                "pc",         "einstieg", "gezogen", "alt"};
inline constexpr std::string_view GRUPPE_ALLGEMEIN = "allgemein";
// The name of the group a request without a group name renders for.
inline constexpr std::string_view GRUPPE_NAME_STANDARD = "Highlights";
inline constexpr std::string_view KREIS_FARBE_STANDARD = "#ffd60a";

bool ist_highlight_typ(std::string_view typ);
// RANG of a highlight type: "tor" 4, "chance" 3, "aktion" 2, "custom" 1; 0 for any other.
int rang(std::string_view typ);

}  // namespace fieldreel::szenen
