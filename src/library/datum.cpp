/*
 * Dates a recording, together with the files sharing its canonical name, to noon of a chosen day.
 * The text becomes a calendar day in kalendertag and a local time in mittag_des_tages;
 * videos_datum then writes that time to one file after another. It keeps the former times of the
 * files already changed, so a failure can be undone. The request is checked in full before the
 * first write.
 */
#include "library/datum.hpp"

#include <algorithm>
#include <vector>

#include "common/dateinamen.hpp"
#include "common/protokoll.hpp"
#include "common/systemfehler.hpp"
#include "common/text.hpp"
#include "common/zeit.hpp"
#include "library/namen.hpp"
#include "library/umbenennen_schritte.hpp"
#include "platform/datei.hpp"

namespace fieldreel::library {

namespace {

// The digits of a fixed-width date field (at most four, so the value fits an int).
std::optional<int> ziffern(std::string_view text) {
  const auto wert = lies_u64(text);
  if (!wert) return std::nullopt;
  return static_cast<int>(*wert);
}

struct Kalendertag {
  int jahr, monat, tag;
};

// A date written "JJJJ-MM-TT" that the calendar has, of any year from 1.
std::optional<Kalendertag> kalendertag(std::string_view datum) {
  // The length is checked first, so the fixed positions below exist: "2024-5-1" has 8 characters
  // and is refused here.
  if (datum.size() != 10 || datum[4] != '-' || datum[7] != '-') return std::nullopt;
  const auto jahr = ziffern(datum.substr(0, 4));
  const auto monat = ziffern(datum.substr(5, 2));
  const auto tag = ziffern(datum.substr(8, 2));
  if (!jahr || !monat || !tag || *jahr < 1 || *monat < 1 || *monat > 12) return std::nullopt;
  // The month is known to be 1 to 12 by now, so the month length can be asked for. 2023-02-29
  // fails here, 2024-02-29 passes.
  if (*tag < 1 || *tag > tage_im_monat(*jahr, *monat)) return std::nullopt;
  return Kalendertag{*jahr, *monat, *tag};
}

// The days a recording may be dated to. The file clock counts nanoseconds in 64
// bits and ends in 2262, so a typo such as 2926 would wrap around to 1901; the
// bounds keep every date clear of that and of the time before the epoch.
constexpr int ERSTES_JAHR = 1970;
constexpr int LETZTES_JAHR = 2200;

}  // namespace

std::optional<std::time_t> mittag_des_tages(std::string_view datum) {
  const auto tag = kalendertag(datum);
  if (!tag || tag->jahr < ERSTES_JAHR || tag->jahr > LETZTES_JAHR) return std::nullopt;
  // std::tm counts years from 1900 and months from 0: 2024-03-05 becomes 124, 2 and 5.
  std::tm teile{};
  teile.tm_year = tag->jahr - 1900;
  teile.tm_mon = tag->monat - 1;
  teile.tm_mday = tag->tag;
  teile.tm_hour = 12;
  // A negative value lets mktime find out whether summer time applies on that day; a fixed 0 would
  // put noon an hour off in summer.
  teile.tm_isdst = -1;
  const std::time_t zeit = std::mktime(&teile);
  if (zeit == static_cast<std::time_t>(-1)) return std::nullopt;
  return zeit;
}

HandlerAntwort videos_datum(const nlohmann::json& koerper, const Orte& orte) {
  if (!koerper.is_object()) return handler_fehler(400, UNGUELTIGES_JSON);
  const auto gesendet = gesendeter_dateiname(text_feld(koerper, "file"));
  const fs::path ordner = orte.get_videos_dir();
  std::error_code pruef_fehler;
  if (!gesendet || !fs::is_regular_file(ordner / *gesendet, pruef_fehler)) {
    return handler_fehler(404, "Video nicht gefunden.");
  }
  const std::string& name = *gesendet;
  const std::string datum = text_feld(koerper, "datum");
  // mittag is also empty for text that is no date, so the calendar test must answer first.
  // 2926-05-01 is a real day and gets past that test, then fails on the range.
  const auto mittag = mittag_des_tages(datum);
  if (!kalendertag(datum)) return handler_fehler(400, "Datum bitte als JJJJ-MM-TT angeben.");
  if (!mittag) return handler_fehler(400, "Das Datum muss zwischen dem 1.1.1970 und dem 31.12.2200 liegen.");

  const std::string kanonisch = canonical_video_name(name);
  std::vector<std::string> dateien;
  // The group is found by canonical name, so it is the same whichever of its files the request
  // named. Work files are left out.
  for (const std::string& eintrag : ordner_eintraege(ordner)) {
    if (ist_arbeitsdatei(eintrag) || canonical_video_name(eintrag) != kanonisch) continue;
    std::error_code fehler;
    if (fs::is_regular_file(ordner / eintrag, fehler)) dateien.push_back(eintrag);
  }
  // Sorted, so the order of changes and of the answered list does not hang on the order of the
  // folder listing.
  std::sort(dateien.begin(), dateien.end());

  const auto zeitpunkt = std::chrono::system_clock::from_time_t(*mittag);
  const platform::Dateizeiten neu{zeitpunkt, zeitpunkt};
  std::vector<std::pair<std::string, platform::Dateizeiten>> geaendert;
  for (const std::string& datei : dateien) {
    platform::Dateizeiten vorher;
    // The former times must be read before they are overwritten; when reading fails, this file is
    // not touched.
    std::error_code fehler = platform::lies_dateizeiten(ordner / datei, vorher);
    if (!fehler) fehler = platform::setze_dateizeiten(ordner / datei, neu);
    if (fehler) {
      protokoll("Videos: Datum nicht gesetzt: " + datei + ": " + utf8_sicher(fehler.message()));
      // geaendert holds just the files whose new times were set, each with its former times. The
      // results of putting them back are not looked at; the answer reports the first error.
      for (const auto& [zurueck, zeiten] : geaendert) platform::setze_dateizeiten(ordner / zurueck, zeiten);
      return handler_fehler(500, "Datum ändern fehlgeschlagen: " + fehler_grund(fehler) + ".");
    }
    geaendert.emplace_back(datei, vorher);
  }

  nlohmann::json liste = nlohmann::json::array();
  for (const auto& [datei, zeiten] : geaendert) liste.push_back(std::string(VIDEOS_PRAEFIX) + datei);
  return HandlerAntwort{200, {{"ok", true}, {"files", std::move(liste)}}};
}

}  // namespace fieldreel::library
