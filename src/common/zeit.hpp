#pragma once
// Locale-free local time texts: the stamp of a log line and the ISO form of the
// API. They do not consult the process locale (GTK sets it from the
// environment): numbers are plain ASCII digits.
// Thread-safe: only the re-entrant localtime_r is used.

#include <chrono>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

namespace fieldreel {

// "2026-10-05 14:03:07" in local time.
std::string log_zeit_stempel(std::time_t zeitpunkt);
// The same for the present moment.
std::string log_zeit_stempel();

// Local date and time in ISO 8601 form without zone offset, the moment rounded
// to the nearest microsecond (ties to even), so that a file time in nanoseconds
// and the same time read back as microseconds give one text; the fraction with
// six digits only when it is not zero ("2025-03-01T12:00:00",
// "2025-03-01T12:00:00.250000"). Before 1970 the fraction counts up from the
// earlier whole second.
std::string iso_ortszeit(std::chrono::system_clock::time_point zeitpunkt);

// Local date and time to the second with the zone's offset from UTC
// ("2025-03-01T12:00:00+01:00"), as records that other programs read carry it.
std::string iso_ortszeit_mit_zone(std::time_t zeitpunkt);

// The days of a month (1 to 12) of the Gregorian calendar.
int tage_im_monat(int jahr, int monat);

// Seconds since 1970 of an ISO 8601 date and time "JJJJ-MM-TTTHH:MM:SS" with an
// optional fraction and an optional zone ("Z", "+HH:MM", "-HH:MM", "+HHMM").
// A time without zone is the computer's local time, as cameras and phones
// write it; so a zone-less photo time and a recording time in "Z" compare
// correctly once both are epoch seconds. Anything else gives nullopt.
std::optional<double> iso_epoch_s(std::string_view text);

}  // namespace fieldreel
