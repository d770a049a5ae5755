#pragma once
// The program's log: protokoll(text) writes one time-stamped line.

#include <string_view>

namespace fieldreel {

// Writes "[YYYY-MM-DD HH:MM:SS] " + text + line end in local time; does nothing
// when there is no log. Thread-safe.
void protokoll(std::string_view text);

}  // namespace fieldreel
