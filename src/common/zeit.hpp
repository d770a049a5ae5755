#pragma once
// Locale-free time stamp of a log line. It does not consult the process locale
// (GTK sets it from the environment): numbers are plain ASCII digits.
// Thread-safe: only the re-entrant localtime_r is used.

#include <ctime>
#include <string>

namespace fieldreel {

// "2026-10-05 14:03:07" in local time.
std::string log_zeit_stempel(std::time_t zeitpunkt);
// The same for the present moment.
std::string log_zeit_stempel();

}  // namespace fieldreel
