#include "common/zeit.hpp"

#include <cstdio>
#include <ctime>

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

std::string iso_ortszeit(std::chrono::system_clock::time_point zeitpunkt) {
  using namespace std::chrono;
  const auto mikro = round<microseconds>(zeitpunkt.time_since_epoch()).count();
  long long sekunden = mikro / 1'000'000;
  long long rest = mikro % 1'000'000;
  if (rest < 0) {
    rest += 1'000'000;
    sekunden -= 1;
  }
  const std::time_t zeit = static_cast<std::time_t>(sekunden);
  std::tm teile{};
  localtime_r(&zeit, &teile);
  char puffer[40];
  int laenge = std::snprintf(puffer, sizeof puffer, "%04d-%02d-%02dT%02d:%02d:%02d", teile.tm_year + 1900,
                             teile.tm_mon + 1, teile.tm_mday, teile.tm_hour, teile.tm_min, teile.tm_sec);
  std::string text(puffer, static_cast<std::size_t>(laenge));
  if (rest != 0) {
    laenge = std::snprintf(puffer, sizeof puffer, ".%06lld", rest);
    text.append(puffer, static_cast<std::size_t>(laenge));
  }
  return text;
}

std::string iso_ortszeit_mit_zone(std::time_t zeitpunkt) {
  std::tm teile{};
  if (localtime_r(&zeitpunkt, &teile) == nullptr) teile = std::tm{};
  const long versatz_min = teile.tm_gmtoff / 60;
  const long betrag = versatz_min < 0 ? -versatz_min : versatz_min;
  char puffer[48];
  const int laenge = std::snprintf(puffer, sizeof puffer, "%04d-%02d-%02dT%02d:%02d:%02d%c%02ld:%02ld",
                                   teile.tm_year + 1900, teile.tm_mon + 1, teile.tm_mday, teile.tm_hour, teile.tm_min,
                                   teile.tm_sec, versatz_min < 0 ? '-' : '+', betrag / 60, betrag % 60);
  return std::string(puffer, static_cast<std::size_t>(laenge));
}

}  // namespace fieldreel
