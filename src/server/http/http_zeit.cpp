/*
 * Formats a time as text for HTTP headers and for the log, both through the same two name tables.
 * Each call fills its own tm and buffer, so concurrent connection threads share nothing that
 * changes.
 */
#include "server/http/http_zeit.hpp"

#include <array>
#include <cstdio>

namespace fieldreel::http {

namespace {

constexpr std::array<const char*, 12> MONATE = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
// Sunday comes first because tm_wday counts from 0 = Sunday.
constexpr std::array<const char*, 7> WOCHENTAGE = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};

}  // namespace

std::string http_datum(std::time_t zeit) {
  std::tm teile{};
  gmtime_r(&zeit, &teile);
  char puffer[64];
  // Only digits and fixed ASCII texts: snprintf's %d does not depend on the locale.
  std::snprintf(puffer, sizeof puffer, "%s, %02d %s %04d %02d:%02d:%02d GMT", WOCHENTAGE[teile.tm_wday % 7],
                teile.tm_mday, MONATE[teile.tm_mon % 12], teile.tm_year + 1900, teile.tm_hour, teile.tm_min,
                teile.tm_sec);
  return puffer;
}

std::string protokoll_zeit(std::time_t zeit) {
  std::tm teile{};
  localtime_r(&zeit, &teile);
  char puffer[64];
  // tm_year counts from 1900, so 126 prints as 2026; the month is a table index from 0.
  std::snprintf(puffer, sizeof puffer, "%02d/%s/%04d %02d:%02d:%02d", teile.tm_mday, MONATE[teile.tm_mon % 12],
                teile.tm_year + 1900, teile.tm_hour, teile.tm_min, teile.tm_sec);
  return puffer;
}

}  // namespace fieldreel::http
