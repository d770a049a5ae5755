#pragma once
// Time stamps of the HTTP layer, written from fixed English tables: the process
// locale (which GTK sets from the environment) never changes them.

#include <ctime>
#include <string>

namespace fieldreel::http {

// "Sun, 06 Nov 1994 08:49:37 GMT" (IMF-fixdate) of a UTC time.
std::string http_datum(std::time_t zeit);
// "05/Oct/2026 14:03:07" in local time, for the request log line.
std::string protokoll_zeit(std::time_t zeit);

}  // namespace fieldreel::http
