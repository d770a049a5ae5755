#pragma once
// Three- or four-letter abbreviations of club names for the score bar
// ("FC Nordstadt" → FCN, "Nordstadt 08" → NOR). Pure; names are UTF-8 and the
// abbreviations are upper case (ASCII and Latin-1 letters; others unchanged).

#include <string>
#include <string_view>
#include <utility>

namespace fieldreel::render {

// The abbreviation of one club name: a club prefix (VEREINSPRAEFIXE) followed
// by the first letter of the first later word that is not only digits; else the
// first three characters of the longest word of more than two characters that
// is not only digits (the first word when there is none); "???" for an empty name.
std::string team_kuerzel(std::string_view name);

// The pair for home and guest: when both names give the same abbreviation but
// differ, both use the general rule (SV Adorf, SV Aberg → ADO, ABE).
std::pair<std::string, std::string> team_kuerzel_paar(std::string_view heim, std::string_view gast);

}  // namespace fieldreel::render
