#pragma once
// The title shown for a highlight job (`matchLabel`), computed from the request.
// Pure; thread-safe.

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace fieldreel::jobs {

inline constexpr std::string_view PERSOENLICH_PRAEFIX = "Deine Highlights · ";

// File form: the recording's name without extension, followed by " – " and
// `groupName` when that is non-empty and `groupId` is non-empty and not "allgemein".
std::string datei_label(std::string_view aufnahme_name, const nlohmann::json& anfrage);

// Games form. "spiel": the first game's `titel.unten`, trimmed, without a
// trailing " · D.M.YY" date, or "Spiel". Otherwise "<titelOben> – <groupName>",
// whichever of them is non-empty, or "Wettbewerb".
std::string spiele_label(const nlohmann::json& anfrage);

// The label of a request of either form; a personal request gets
// "Deine Highlights · " in front.
std::string auftrag_label(const nlohmann::json& anfrage, std::string_view aufnahme_name);

}  // namespace fieldreel::jobs
