#pragma once
// The only way JSON from outside the process is parsed: request bodies, and the
// files other programs or an earlier run wrote (companion files, camera cards,
// the settings file, the preview's metadata). Both entries refuse values nested
// deeper than JSON_TIEFE_GRENZE before nlohmann builds them, since nlohmann
// copies and compares a value recursively, one stack frame per level: a body of
// 100,000 nested arrays would overflow a connection thread's stack at the first
// copy. Every value they hand out can therefore be copied freely.
//
// Pure apart from reading the file; thread-safe (no shared state); never throws
// (an exhausted heap aside).

#include <cstdint>
#include <filesystem>
#include <string_view>
#include <variant>

#include <nlohmann/json.hpp>

namespace fieldreel {

// Nesting levels a value may have (the outermost array or object is level 1).
// Real documents stay below ten.
inline constexpr int JSON_TIEFE_GRENZE = 64;

// Files larger than this are not read: every JSON file the program reads holds
// a few kilobytes at most, so a larger one is broken or hostile.
inline constexpr std::uintmax_t JSON_DATEI_GRENZE_BYTES = 8 * 1024 * 1024;

// A request body: the value, or a discarded value (is_discarded()) when the
// text is not exactly one JSON value or nests deeper than JSON_TIEFE_GRENZE.
// Callers answer both with UNGUELTIGES_JSON.
nlohmann::json json_aus_koerper(std::string_view text);

// Why a file gave no value.
enum class JsonDateiFehler {
  fehlt,         // nothing at the path
  keine_datei,   // a folder, device, FIFO or symbolic link: never opened
  zu_gross,      // above JSON_DATEI_GRENZE_BYTES
  nicht_lesbar,  // open or read failed
  kein_json,     // not a JSON value (as JsonRest asks)
  zu_tief,       // nested deeper than JSON_TIEFE_GRENZE
};

// What may follow the value in a file's text.
enum class JsonRest {
  verboten,    // the whole text is one value (white space aside)
  ignoriert,   // the first complete value counts, whatever follows is ignored
};

using JsonDateiErgebnis = std::variant<nlohmann::json, JsonDateiFehler>;

// The text of a file, already read, as a value.
JsonDateiErgebnis json_aus_dateitext(std::string_view text, JsonRest rest = JsonRest::verboten);

// Reads a regular file (a symbolic link is not followed) of at most
// JSON_DATEI_GRENZE_BYTES and parses it as json_aus_dateitext does. Reads never
// more than the limit, even when the file grows meanwhile.
JsonDateiErgebnis json_aus_datei(const std::filesystem::path& pfad, JsonRest rest = JsonRest::verboten);

// The bytes of such a file (the same checks as json_aus_datei), for readers that
// clean a text before parsing it with json_aus_dateitext.
std::variant<std::string, JsonDateiFehler> json_dateitext_lesen(const std::filesystem::path& pfad);

}  // namespace fieldreel
