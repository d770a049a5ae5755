#pragma once
// Reading the camera's companion files. The camera pads its JSON files with NUL
// bytes, leaves byte order marks, rests of older contents after the object and,
// in names typed on the camera, bytes that are not UTF-8; none of that makes a
// file unreadable here.
//
// Only files ending in one of LESBARE_ENDUNGEN are ever opened: the check comes
// before any access, so the camera's log files (".track") and preview pictures
// (".cover") stay closed whatever names a match file lists. A symbolic link is
// never followed. Thread-safe (no shared state).

#include <array>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace fieldreel::card {

inline constexpr std::array<std::string_view, 3> LESBARE_ENDUNGEN = {".match", ".vdata", ".mark"};

// A card that cannot be read, or one of its files; the text is German.
class KartenFehler : public std::runtime_error {
 public:
  explicit KartenFehler(const std::string& text) : std::runtime_error(text) {}
};

// The first JSON value of a text: invalid UTF-8 replaced, every NUL removed,
// leading byte order marks and surrounding white space stripped; whatever
// follows the first complete value is ignored. Throws KartenFehler when the
// text does not begin with a complete JSON value or nests deeper than
// JSON_TIEFE_GRENZE (common/json_lesen.hpp).
nlohmann::json erster_json_wert(std::string_view bytes);

// Reads one companion file as above. Throws KartenFehler with
// "nicht erlaubt: " + file name for any other ending (nothing is opened then),
// and when the file is no regular file, is larger than JSON_DATEI_GRENZE_BYTES
// (8 MiB, the limit of every JSON file; nothing beyond it is read), cannot be
// read or holds no JSON value.
nlohmann::json lade_json(const std::filesystem::path& pfad);

}  // namespace fieldreel::card
