/*
 * Formats moments as local time for logs and ISO texts, and reads ISO texts back into epoch
 * seconds. The formatters let localtime_r split the moment into fields, whose year counts from
 * 1900 and whose month counts from 0. iso_epoch_s goes the other way and checks every field itself
 * first, because mktime and timegm would quietly turn 31 April into 1 May.
 */
#include "common/zeit.hpp"

#include <cstdio>
#include <ctime>

#include "common/text.hpp"

namespace fieldreel {

std::string log_zeit_stempel(std::time_t zeitpunkt) {
  std::tm t{};
  // On failure the zeroed fields are printed, so the caller still gets a stamp: "1900-01-00
  // 00:00:00".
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
  // Rounding before the split lets a fraction of .9999996 carry into the next whole second.
  const auto mikro = round<microseconds>(zeitpunkt.time_since_epoch()).count();
  long long sekunden = mikro / 1'000'000;
  long long rest = mikro % 1'000'000;
  // Division truncates towards zero, so a moment before 1970 leaves a negative rest: -250000
  // microseconds give second 0 and rest -250000, which become second -1 and rest 750000.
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
  // The sign is printed apart, since both quotient and remainder of a negative offset would carry
  // a minus: -210 minutes become "-03:30".
  const long betrag = versatz_min < 0 ? -versatz_min : versatz_min;
  char puffer[48];
  const int laenge = std::snprintf(puffer, sizeof puffer, "%04d-%02d-%02dT%02d:%02d:%02d%c%02ld:%02ld",
                                   teile.tm_year + 1900, teile.tm_mon + 1, teile.tm_mday, teile.tm_hour, teile.tm_min,
                                   teile.tm_sec, versatz_min < 0 ? '-' : '+', betrag / 60, betrag % 60);
  return std::string(puffer, static_cast<std::size_t>(laenge));
}

namespace {

// The digits text[pos, pos + anzahl) as a number, or -1.
int ziffern_wert(std::string_view text, std::size_t pos, std::size_t anzahl) {
  if (pos + anzahl > text.size()) return -1;
  int wert = 0;
  for (std::size_t i = pos; i < pos + anzahl; ++i) {
    if (!ist_ziffer(text[i])) return -1;
    wert = wert * 10 + (text[i] - '0');
  }
  return wert;
}

}  // namespace

int tage_im_monat(int jahr, int monat) {
  constexpr int TAGE[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // 2000 is a leap year, 1900 is not. The month must be 1 to 12, as it indexes the table.
  const bool schaltjahr = (jahr % 4 == 0 && jahr % 100 != 0) || jahr % 400 == 0;
  return monat == 2 && schaltjahr ? 29 : TAGE[monat - 1];
}

std::optional<double> iso_epoch_s(std::string_view text) {
  if (text.size() < 19 || text[4] != '-' || text[7] != '-' || (text[10] != 'T' && text[10] != ' ') ||
      text[13] != ':' || text[16] != ':')
    return std::nullopt;
  const int jahr = ziffern_wert(text, 0, 4), monat = ziffern_wert(text, 5, 2), tag = ziffern_wert(text, 8, 2);
  const int stunde = ziffern_wert(text, 11, 2), minute = ziffern_wert(text, 14, 2), sekunde = ziffern_wert(text, 17, 2);
  // A field with a non-digit arrives as -1 and fails its lower bound. The month is tested before
  // tage_im_monat uses it as an index.
  if (jahr < 1970 || monat < 1 || monat > 12 || tag < 1 || tag > tage_im_monat(jahr, monat) || stunde < 0 ||
      stunde > 23 || minute < 0 || minute > 59 || sekunde < 0 || sekunde > 59)
    return std::nullopt;
  std::size_t pos = 19;
  double bruchteil = 0;
  if (pos < text.size() && text[pos] == '.') {
    double stelle = 0.1;
    const std::size_t anfang = ++pos;
    for (; pos < text.size() && ist_ziffer(text[pos]); ++pos, stelle /= 10) bruchteil += (text[pos] - '0') * stelle;
    if (pos == anfang) return std::nullopt;
  }
  std::tm teile{};
  teile.tm_year = jahr - 1900;
  teile.tm_mon = monat - 1;
  teile.tm_mday = tag;
  teile.tm_hour = stunde;
  teile.tm_min = minute;
  teile.tm_sec = sekunde;
  const std::string_view zone = text.substr(pos);
  if (zone.empty()) {
    // -1 leaves it to mktime to decide whether daylight saving time applies at that date.
    teile.tm_isdst = -1;
    const std::time_t zeit = std::mktime(&teile);
    if (zeit == static_cast<std::time_t>(-1)) return std::nullopt;
    return static_cast<double>(zeit) + bruchteil;
  }
  int versatz_min = 0;
  if (zone != "Z" && zone != "z") {
    if (zone[0] != '+' && zone[0] != '-') return std::nullopt;
    // A zone of any other length leaves zone_minute at -1 and is refused below; "+01" alone counts
    // as whole hours.
    int zone_stunde = ziffern_wert(zone, 1, 2), zone_minute = -1;
    if (zone.size() == 6 && zone[3] == ':') zone_minute = ziffern_wert(zone, 4, 2);
    else if (zone.size() == 5) zone_minute = ziffern_wert(zone, 3, 2);
    else if (zone.size() == 3) zone_minute = 0;
    if (zone_stunde < 0 || zone_stunde > 23 || zone_minute < 0 || zone_minute > 59) return std::nullopt;
    versatz_min = (zone[0] == '-' ? -1 : 1) * (zone_stunde * 60 + zone_minute);
  }
  const std::time_t utc = timegm(&teile);
  // A zone ahead of UTC shows a later clock, so its offset is subtracted: 12:00+01:00 is 11:00
  // UTC.
  return static_cast<double>(utc) - versatz_min * 60.0 + bruchteil;
}

}  // namespace fieldreel
