/*
 * Runs tables of raw values through the converters for times, crests, numbers and marks, and
 * compares the cleaned results. Single values come back as an optional, with nullopt for a
 * refusal, while the mark functions return a list from which unusable entries are missing. The
 * tests touch no files and share no state, so each table can grow on its own.
 */
#include "card/karten_werte.hpp"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace fieldreel::card {
namespace {

using nlohmann::json;
using std::nullopt;
using Zeit = std::optional<std::string>;

TEST(KartenZeit, PrueftUndSchreibtEinheitlich) {
  struct Fall {
    json wert;
    Zeit erwartet;
  };
  // Short parts are padded, so "  2024-5-1 9:3:7" becomes 2024-05-01T09:03:07. A fraction and an
  // offset are cut off without shifting the hour. Second 60 is allowed for leap seconds, but 61
  // and hour 24 are not.
  const std::vector<Fall> faelle = {
      {"2024-05-11 10:03:07", "2024-05-11T10:03:07"},
      {"2024-05-11T10:03:07", "2024-05-11T10:03:07"},
      {"  2024-5-1 9:3:7", "2024-05-01T09:03:07"},
      {"2024-05-11 10:03:07.250+02:00", "2024-05-11T10:03:07"},
      {"2024-12-31 23:59:60", "2024-12-31T23:59:60"},
      {"2024-13-01 10:00:00", nullopt},
      {"2024-00-01 10:00:00", nullopt},
      {"2024-05-32 10:00:00", nullopt},
      {"2024-05-00 10:00:00", nullopt},
      {"2024-05-11 24:00:00", nullopt},
      {"2024-05-11 10:60:00", nullopt},
      {"2024-05-11 10:00:61", nullopt},
      {"2024-05-11_10:00:00", nullopt},
      {"2024-05-11", nullopt},
      {"24-05-11 10:00:00", nullopt},
      {"am 2024-05-11 10:00:00", nullopt},
      {"", nullopt},
      {1715421787, nullopt},
      {nullptr, nullopt},
  };
  for (const Fall& fall : faelle) {
    EXPECT_EQ(karten_zeit(fall.wert), fall.erwartet) << fall.wert.dump();
  }
}

TEST(KartenZeit, AusDemDateinamen) {
  struct Fall {
    const char* name;
    Zeit erwartet;
  };
  // The digits must fit the pattern and also form a possible time: month 13 and hour 25 are
  // refused. Text after the six time digits, such as _001, does no harm.
  const std::vector<Fall> faelle = {
      {"VID_20240511_100307.mp4", "2024-05-11T10:03:07"},
      {"vid_20240511_100307_001.MP4", "2024-05-11T10:03:07"},
      {"VID_20241311_100307.mp4", nullopt},
      {"VID_20240511_250000.mp4", nullopt},
      {"VID_2024051_100307.mp4", nullopt},
      {"IMG_20240511_100307.mp4", nullopt},
      {"VID_20240511-100307.mp4", nullopt},
      {"VID_", nullopt},
  };
  for (const Fall& fall : faelle) {
    EXPECT_EQ(zeit_aus_name(fall.name), fall.erwartet) << fall.name;
  }
}

TEST(Wappen, NurBase64VonJpegOderPng) {
  struct Fall {
    json wert;
    // Zeit is just the alias for an optional string; here it holds a data URL.
    Zeit erwartet;
  };
  // The image type is told from the first Base64 characters: /9j/ for JPEG, iVBORw0KGgo for PNG.
  // In the last two rows the four characters of /9j/ plus WAPPEN_MAX_ZEICHEN - 4 reach the limit
  // exactly and pass; one more is refused.
  const std::vector<Fall> faelle = {
      {"/9j/4AAQSkZJRg==", "data:image/jpeg;base64,/9j/4AAQSkZJRg=="},
      {"iVBORw0KGgo=", "data:image/png;base64,iVBORw0KGgo="},
      {"R0lGODlh", nullopt},                  // GIF
      {"/9j/4AAQ===", nullopt},               // three padding characters
      {"/9j/4A=AQ", nullopt},                 // padding inside
      {"/9j/4AAQ Sk", nullopt},
      {"data:image/png;base64,iVBOR", nullopt},
      {"", nullopt},
      {42, nullopt},
      {"/9j/" + std::string(WAPPEN_MAX_ZEICHEN - 4, 'A'), "data:image/jpeg;base64,/9j/" + std::string(WAPPEN_MAX_ZEICHEN - 4, 'A')},
      {"/9j/" + std::string(WAPPEN_MAX_ZEICHEN - 3, 'A'), nullopt},
  };
  for (const Fall& fall : faelle) {
    // Shortened because two rows are about WAPPEN_MAX_ZEICHEN characters long and would flood the
    // failure message.
    EXPECT_EQ(wappen_url(fall.wert), fall.erwartet) << fall.wert.dump().substr(0, 40);
  }
}

TEST(GanzeZahl, NurGanzeZahlenAbNull) {
  struct Fall {
    json wert;
    std::optional<std::uint64_t> erwartet;
  };
  // 3.0 passes because it has no fraction. -0.5 must be refused, not cut to 0, and booleans do not
  // count as 0 or 1.
  const std::vector<Fall> faelle = {
      {0, 0U},      {2, 2U},        {1234567890123ULL, 1234567890123ULL}, {3.0, 3U},
      {-1, nullopt}, {2.5, nullopt}, {true, nullopt},  {false, nullopt}, {"2", nullopt},
      {nullptr, nullopt}, {-0.5, nullopt},
  };
  for (const Fall& fall : faelle) {
    EXPECT_EQ(ganze_zahl(fall.wert), fall.erwartet) << fall.wert.dump();
  }
  EXPECT_EQ(zahl(true), nullopt);
  EXPECT_EQ(zahl(1.5), 1.5);
}

TEST(Marken, VerdichtenNachAbstand) {
  struct Fall {
    std::vector<double> zeiten;
    std::vector<double> erwartet;
  };
  // Times are sorted, then one is kept if it lies at least 3 after the last one kept. With 10,
  // 12.99, 15.5 the middle one is dropped at 2.99, and 15.5 is measured from 10, so it stays
  // although only 2.51 follows 12.99.
  const std::vector<Fall> faelle = {
      {{64, 65, 70, 200}, {64, 70, 200}},
      {{200, 70, 65, 64}, {64, 70, 200}},
      {{10, 12.9, 13}, {10, 13}},
      {{10, 12.99, 15.5}, {10, 15.5}},
      {{0, 3}, {0, 3}},
      {{}, {}},
  };
  for (const Fall& fall : faelle) {
    EXPECT_EQ(marken_verdichten(fall.zeiten), fall.erwartet);
  }
  std::vector<double> viele;
  // Steps of exactly 3 all survive the spacing rule, so only MARKEN_MAX shortens the list, and the
  // earliest marks are the ones kept.
  for (int i = 0; i < 300; ++i) viele.push_back(i * 3.0);
  const auto behalten = marken_verdichten(viele);
  ASSERT_EQ(behalten.size(), MARKEN_MAX);
  EXPECT_EQ(behalten.back(), (MARKEN_MAX - 1) * 3.0);
}

TEST(Marken, AusDerMarkenDatei) {
  struct Fall {
    const char* wozu;
    json inhalt;
    std::vector<double> erwartet;
  };
  // Only the type "start" is skipped; an unknown or absent type still counts. A single object is
  // read like a list of one, and time must be a number not below zero. The first row shows that
  // the spacing rule is applied here too.
  const std::vector<Fall> faelle = {
      {"Liste", json::parse(R"([{"type":"goal","time":64},{"type":"goal","time":65},{"time":70},{"type":"x","time":200}])"),
       {64, 70, 200}},
      {"Start wird uebergangen", json::parse(R"([{"type":"start","time":5},{"type":"goal","time":9}])"), {9}},
      {"ein Objekt", json::parse(R"({"type":"goal","time":12.5})"), {12.5}},
      {"falsche Eintraege", json::parse(R"([1, "x", null, {"time":true}, {"time":-1}, {"time":"7"}, {"type":"goal"}, {"time":8}])"),
       {8}},
      {"keine Liste", json(17), {}},
  };
  for (const Fall& fall : faelle) {
    EXPECT_EQ(marken_aus_json(fall.inhalt), fall.erwartet) << fall.wozu;
  }
}

}  // namespace
}  // namespace fieldreel::card
