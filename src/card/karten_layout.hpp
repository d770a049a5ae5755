#pragma once
// The names and folders of a camera card's layout, shared by reading a card and
// by finding cards. Listing never follows symbolic links and never throws: a
// folder that cannot be listed counts as empty.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace fieldreel::card {

inline constexpr const char* KARTEN_DATEN_ORDNER = ".data";
inline constexpr const char* KARTEN_SPIELE_ORDNER = "match";

// A day folder: exactly eight digits (year, month, day).
bool ist_tag_ordner_name(std::string_view name);

// A recording of the camera: "VID_" … ".mp4", both in any case.
bool ist_kamera_aufnahme_name(std::string_view name);

// A bare file name: not empty, not "." or "..", without "/", "\" or NUL.
bool ist_blanker_dateiname(std::string_view name);

// Whether the path is a folder or a regular file itself (a symbolic link is neither).
bool ist_echter_ordner(const std::filesystem::path& pfad);
bool ist_echte_datei(const std::filesystem::path& pfad);

// The folders or regular files a folder holds (symbolic links left out), by name
// in byte order. The folder itself is taken as named, so callers check that a
// folder below a card's root is no link (ist_echter_ordner) before listing it.
enum class Eintragsart { ordner, datei };
std::vector<std::string> eintraege(const std::filesystem::path& ordner, Eintragsart art);

}  // namespace fieldreel::card
