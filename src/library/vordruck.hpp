#pragma once
// The parents' consent form (Elternbogen): the template that ships in the
// program folder, filled with the values the coach entered, written into the
// Vordrucke folder, and remembered so that the window can open it for printing.
//
// Thread-safe: filling is pure; the last written form is guarded by one lock of
// the process. Every inserted value is HTML-escaped (also the single quote), so
// no field can add markup; placeholders are replaced in one pass, so text
// inserted for one is never read as another. The values are not stored by the
// program (the interface keeps them). Bad input is answered, never thrown.

#include <nlohmann/json.hpp>

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "common/antwort.hpp"
#include "common/orte.hpp"

namespace fieldreel::library {

// The template's file name in the program folder.
inline constexpr const char* VORDRUCK_VORLAGE = "vordruck_elternbogen.html";
// The form's edition, quoted wherever the consent is asked for.
inline constexpr const char* VORDRUCK_FASSUNG = "2026-10";
inline constexpr std::size_t VORDRUCK_LAENGSTER_TEXT_ZEICHEN = 300;
inline constexpr std::size_t VORDRUCK_LAENGSTER_STAMM_ZEICHEN = 60;
// The largest coat of arms, decoded, and the longest data address that can hold it.
inline constexpr std::size_t VORDRUCK_WAPPEN_MAX_BYTES = 307200;
inline constexpr std::size_t VORDRUCK_WAPPEN_MAX_ZEICHEN = VORDRUCK_WAPPEN_MAX_BYTES * 4 / 3 + 64;

// One field's text: true, false, null and other non-texts give "", a number its
// decimal text ("3" for 3.0); line ends become LF, control characters but tab
// and LF are removed, the lines trimmed, empty ones dropped and the rest joined
// with ", "; the result trimmed and cut to laengste_zeichen code points.
std::string vordruck_text(const nlohmann::json& wert, std::size_t laengste_zeichen = VORDRUCK_LAENGSTER_TEXT_ZEICHEN);

// The coat of arms' data address (trimmed) when it is exactly
// "data:image/" png|jpeg|webp ";base64," + strict Base64 of 1 to 307200 bytes,
// at most VORDRUCK_WAPPEN_MAX_ZEICHEN characters before trimming; else nullopt.
std::optional<std::string> vordruck_wappen(const nlohmann::json& wert);

// The template with every placeholder "{{ name }}" (lower-case letters and "_",
// spaces allowed inside the braces) replaced: a field by its escaped text (with
// its default, the season-end and edition rules), "wappen" by an <img> of the
// coat of arms or nothing, an unknown name by nothing; `src="{{wappen}}"` by the
// escaped address itself (empty without a coat of arms). felder: the body's
// object (missing fields count as empty).
std::string vordruck_fuellen(std::string_view vorlage, const nlohmann::json& felder,
                             const std::optional<std::string>& wappen);

// "Elternbogen_" + the team name's letters and digits of any script (Unicode
// tables, never the process locale), "_" and "-", other runs as one "_",
// at most 60 characters, "Team" when nothing is left, "_" added to a Windows
// reserved name + "_2026-10.html".
std::string vordruck_dateiname(const nlohmann::json& team_name);

// POST /api/vordruck/elternbogen with the body {felder, wappen}: fills the
// template, writes the form through "<name>.teil" and a rename into Vordrucke
// (a form of the same team replaces the earlier one) and remembers its path.
// 200 {datei}; 400 "felder erforderlich." when felder is no object; 500 "Die
// Vorlage des Elternbogens fehlt." when the template is missing or no UTF-8
// text; 500 "Speichern fehlgeschlagen (<reason>)." when writing fails.
HandlerAntwort vordruck_erstellen(const nlohmann::json& koerper, const Orte& orte);

// The path of the form this process wrote last, or nullopt before the first.
// For the window's bridge, which opens it only after checking that it lies in
// the Vordrucke folder.
std::optional<std::filesystem::path> letzter_vordruck();

}  // namespace fieldreel::library
