#pragma once
// The answer to a request that would delete or rename a file in use (a player
// streams it, a job reads it; platform/belegungen.hpp). Constants only.

namespace fieldreel::library {

// DATEI_IN_BENUTZUNG, answered with 423.
inline constexpr const char* DATEI_IN_VERWENDUNG =
    "Die Datei wird gerade verwendet. Wiedergabe beenden (auch im 2. Fenster) und erneut versuchen.";

}  // namespace fieldreel::library
