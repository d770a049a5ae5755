#pragma once
// The rule for a new file stem chosen by the coach (renaming a recording,
// naming an import). The names must also work on the Windows volumes (USB
// sticks, cloud folders) the recordings may travel to, so the Windows rules
// apply in full. Pure functions; thread-safe.

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace fieldreel::library {

// The longest stem, in characters (code points).
inline constexpr std::size_t LAENGSTER_STAMM_ZEICHEN = 120;
// The byte limit of one name on the file systems in use.
inline constexpr std::size_t LAENGSTER_NAME_BYTES = 255;
// The longest ending a stem gets in the video folder: the upload versions' "_HD (n).mp4".
inline constexpr std::string_view LAENGSTER_NAMENSZUSATZ = "_HD (999).mp4";

inline constexpr std::array<std::string_view, 22> WINDOWS_RESERVIERT = {
    "CON",  "PRN",  "AUX",  "NUL",  "COM1", "COM2", "COM3", "COM4", "COM5", "COM6", "COM7",
    "COM8", "COM9", "LPT1", "LPT2", "LPT3", "LPT4", "LPT5", "LPT6", "LPT7", "LPT8", "LPT9"};

inline constexpr const char* NAME_LEER = "Neuer Name darf nicht leer sein.";
inline constexpr const char* NAME_ZU_LANG = "Neuer Name ist zu lang (höchstens 120 Zeichen).";
inline constexpr const char* NAME_ZU_LANG_BYTES =
    "Neuer Name ist zu lang für das Dateisystem (zu viele Sonderzeichen).";
inline constexpr const char* NAME_UNGUELTIG_UTF8 = "Neuer Name enthält ungültige Zeichen.";
inline constexpr const char* NAME_VERBOTENE_ZEICHEN =
    "Diese Zeichen sind in Dateinamen nicht erlaubt: < > : \" / \\ | ? *";
inline constexpr const char* NAME_ENDET_PUNKT = "Neuer Name darf nicht mit Punkt oder Leerzeichen enden.";

// nullopt when the stem is an allowed new file stem, else the German message to
// show. Checked in this order: empty; not valid UTF-8; more than 120 characters;
// with the longest ending more than 255 bytes; a forbidden character or a control
// character; a Windows reserved name (the whole stem, letter case ignored); a
// final dot or blank. The stem is taken as given (the caller trims it).
std::optional<std::string> pruefe_dateiname(std::string_view stamm);

// Whether the name holds a control character (U+0000..U+001F or U+007F). Such
// a name would break every line-based list it is written into (a newline in a
// concat list starts a directive line of its own).
bool hat_steuerzeichen(std::string_view name);

// Whether the stem is, letter case ignored, a Windows reserved name (CON, COM1, …).
bool ist_windows_reserviert(std::string_view stamm);

// Whether a whole file name fits the byte limit of the file system.
bool passt_in_namensgrenze(std::string_view name);

}  // namespace fieldreel::library
