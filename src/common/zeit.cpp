#include "common/zeit.hpp"

#include <cstdio>

namespace fieldreel {

std::string log_zeit_stempel(std::time_t zeitpunkt) {
  std::tm t{};
  if (localtime_r(&zeitpunkt, &t) == nullptr) t = std::tm{};
  char text[48];
  // %d never groups or localises digits.
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", t.tm_year + 1900, t.tm_mon + 1,
                t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
  return text;
}

std::string log_zeit_stempel() { return log_zeit_stempel(std::time(nullptr)); }

}  // namespace fieldreel
