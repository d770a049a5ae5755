#pragma once
// Small locale-free text helpers. Nothing here looks at the process locale:
// GTK sets it from the environment, and a German LC_NUMERIC would turn "29.97"
// into "29,97" in every ffmpeg argument.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace fieldreel {

std::string_view trimmen(std::string_view text);
std::string klein(std::string_view ascii_text);  // ASCII letters only

// Decimal text of a number without locale ("5.005"); nachkommastellen < 0 gives
// the shortest text that reads back to the same double.
std::string zahl_text(double wert, int nachkommastellen = -1);

// Reads a whole unsigned decimal number; nullopt on anything else or on overflow.
std::optional<std::uint64_t> lies_u64(std::string_view text);
// Reads a decimal number like "29.97" without locale; nullopt unless the whole text is one.
std::optional<double> lies_double(std::string_view text);

// Reads a whole file; nullopt when it cannot be opened or read.
std::optional<std::string> datei_lesen(const std::string& pfad);

bool ist_gueltiges_utf8(std::string_view text);

}  // namespace fieldreel
