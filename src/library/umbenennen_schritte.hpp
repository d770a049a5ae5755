#pragma once
// Steps shared by the rename routes: the letter-case-aware collision check and
// the answer for a failed rename step. Thread-safe; never throws.

#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>
#include <string>
#include <system_error>
#include <vector>

#include "common/antwort.hpp"
#include "library/umbenennen.hpp"
#include "platform/belegungen.hpp"

namespace fieldreel::library {

// The text under schluessel in a request body; empty when absent or not a text.
std::string text_feld(const nlohmann::json& koerper, const char* schluessel);

// The names of all entries of a folder (every kind); what cannot be listed is missing.
std::vector<std::string> ordner_eintraege(const std::filesystem::path& ordner);

// Whether the new name neu (for the file alt of the folder) collides with another
// entry: an equal name apart from letter case (umlauts included), or an existing
// file at neu that is not alt itself.
bool kollidiert(const std::filesystem::path& ordner, const std::vector<std::string>& eintraege, const std::string& alt,
                const std::string& neu);

// {"error": "\"<name>\" existiert bereits."} with 409.
HandlerAntwort existiert_bereits(const std::string& name);

// 423 with the in-use message for a file held busy, else 500 "Umbenennen
// fehlgeschlagen: " + the system's text.
HandlerAntwort umbenennen_fehler(const std::error_code& fehler);

// plan_ausfuehren in the folder unless one of the plan's old files is in use
// (a player streams it, a job reads it): then 423 with nothing renamed, and no
// hold can begin while the plan runs. nullopt when every step was done, else
// the answer to give (423, or umbenennen_fehler of the failed step).
std::optional<HandlerAntwort> plan_ausfuehren_wenn_frei(const std::filesystem::path& ordner,
                                                        const Umbenennungen& plan, const Umbenenner& umbenenner,
                                                        std::string_view bereich, platform::Belegungen& belegungen);

}  // namespace fieldreel::library
