/*
 * Checks how a recording gets a new date: the request handler sets the file times to noon of the
 * given day on the recording and its upload versions, and the list then reports that time. One
 * test compares file times before and after, one goes through the refusals, and one checks the
 * conversion of the date text directly.
 */
#include "library/datum.hpp"

#include <gtest/gtest.h>

#include <map>

#include "bibliothek_umgebung.hpp"
#include "common/zeit.hpp"
#include "library/videoliste.hpp"
#include "platform/datei.hpp"

namespace fieldreel::test {
namespace {

using VideosDatum = BibliothekUmgebung;
using namespace std::chrono_literals;

// Local time as text to the second, so it can be compared with a literal in any time zone.
std::string aenderung(const fs::path& pfad) {
  platform::Dateizeiten zeiten;
  EXPECT_FALSE(platform::lies_dateizeiten(pfad, zeiten)) << pfad;
  return iso_ortszeit(zeiten.aenderung);
}

std::string zugriff(const fs::path& pfad) {
  platform::Dateizeiten zeiten;
  EXPECT_FALSE(platform::lies_dateizeiten(pfad, zeiten)) << pfad;
  return iso_ortszeit(zeiten.zugriff);
}

TEST_F(VideosDatum, SetsNoonOnTheRecordingAndItsUploadVersionsOnly) {
  // Three of these belong together. The others differ in one point each: another extension, the
  // working prefix, or a longer name that merely starts the same.
  for (const char* name :
       {"Spiel.mp4", "Spiel_HD.mp4", "Spiel_HD (2).mp4", "Spiel.mov", "_downscaling_Spiel_HD.mp4", "Spielzug.mp4"}) {
    altere(lege_an(videos() / name), 24h * 3);
  }
  // Ageing is relative to the current time, so the times that must not change have to be read back
  // before the call.
  std::map<std::string, std::string> vorher;
  for (const char* name : {"Spiel.mov", "_downscaling_Spiel_HD.mp4", "Spielzug.mp4"}) {
    vorher[name] = aenderung(videos() / name);
  }
  // The request names an upload version, yet the recording and the other version are dated too.
  // The expected answer is in byte order, where the blank in "_HD (2)" sorts before the dot in
  // "_HD.mp4".
  const HandlerAntwort antwort = library::videos_datum({{"file", "Videos/Spiel_HD.mp4"}, {"datum", "2026-09-23"}}, orte());
  ASSERT_EQ(antwort.status, 200) << antwort.koerper.dump();
  EXPECT_EQ(antwort.koerper,
            (nlohmann::json{{"ok", true},
                            {"files", {"Videos/Spiel.mp4", "Videos/Spiel_HD (2).mp4", "Videos/Spiel_HD.mp4"}}}));
  for (const char* name : {"Spiel.mp4", "Spiel_HD.mp4", "Spiel_HD (2).mp4"}) {
    EXPECT_EQ(aenderung(videos() / name), "2026-09-23T12:00:00") << name;
    EXPECT_EQ(zugriff(videos() / name), "2026-09-23T12:00:00") << name;
  }
  for (const char* name : {"Spiel.mov", "_downscaling_Spiel_HD.mp4", "Spielzug.mp4"}) {
    EXPECT_EQ(aenderung(videos() / name), vorher[name]) << name;
  }
  const nlohmann::json liste = library::list_videos(orte());
  EXPECT_EQ(liste[1].at("file"), "Videos/Spiel.mp4");
  EXPECT_EQ(liste[1].at("mtime"), "2026-09-23T12:00:00");
}

TEST_F(VideosDatum, RefusalsCarryTheirMessage) {
  lege_an(videos() / "Spiel.mp4");
  // A folder named like a video must not be taken for one.
  fs::create_directory(videos() / "Ordner.mp4");
  const std::string datum_meldung = "Datum bitte als JJJJ-MM-TT angeben.";
  struct Fall {
    nlohmann::json koerper;
    int status;
    std::string meldung;
  };
  // Rows with status 404 carry a valid date and those about the date name an existing file, so
  // each row has a single reason to fail. The date must be text in exactly the form JJJJ-MM-TT and
  // exist in the calendar. The last row is valid JSON but not an object.
  const Fall faelle[] = {
      {{{"file", ""}, {"datum", "2026-09-23"}}, 404, "Video nicht gefunden."},
      {{{"datum", "2026-09-23"}}, 404, "Video nicht gefunden."},
      {{{"file", "Fehlt.mp4"}, {"datum", "2026-09-23"}}, 404, "Video nicht gefunden."},
      {{{"file", "Ordner.mp4"}, {"datum", "2026-09-23"}}, 404, "Video nicht gefunden."},
      {{{"file", "Videos/.."}, {"datum", "2026-09-23"}}, 404, "Video nicht gefunden."},
      {{{"file", "Spiel.mp4"}}, 400, datum_meldung},
      {{{"file", "Spiel.mp4"}, {"datum", 20260923}}, 400, datum_meldung},
      {{{"file", "Spiel.mp4"}, {"datum", "23.09.2026"}}, 400, datum_meldung},
      {{{"file", "Spiel.mp4"}, {"datum", "2026-9-23"}}, 400, datum_meldung},
      {{{"file", "Spiel.mp4"}, {"datum", "2026-02-30"}}, 400, datum_meldung},
      {{{"file", "Spiel.mp4"}, {"datum", "2026-13-01"}}, 400, datum_meldung},
      {{{"file", "Spiel.mp4"}, {"datum", "2026-09-23T10:00"}}, 400, datum_meldung},
      {nlohmann::json::array({1, 2}), 400, "Ungültiges JSON."},
  };
  for (const auto& fall : faelle) {
    const HandlerAntwort antwort = library::videos_datum(fall.koerper, orte());
    EXPECT_EQ(antwort.status, fall.status) << fall.koerper.dump();
    // Comparing the whole body also shows that a refusal contains nothing besides the message.
    EXPECT_EQ(antwort.koerper, (nlohmann::json{{"error", fall.meldung}})) << fall.koerper.dump();
  }
}

// The leap year rule is covered in full: 2028 is divisible by 4, 2100 by 100 but not by 400, and
// 2000 by 400.
TEST(MittagDesTages, AcceptsCalendarDatesOnly) {
  EXPECT_TRUE(library::mittag_des_tages("2028-02-29"));
  EXPECT_FALSE(library::mittag_des_tages("2026-02-29"));
  EXPECT_FALSE(library::mittag_des_tages("2100-02-29"));
  EXPECT_TRUE(library::mittag_des_tages("2000-02-29"));
  EXPECT_FALSE(library::mittag_des_tages("2026-00-10"));
  EXPECT_FALSE(library::mittag_des_tages("2026-01-00"));
  // Has the right length and separators, but a sign where a digit belongs, which a plain number
  // parser would accept.
  EXPECT_FALSE(library::mittag_des_tages("+026-01-01"));
  // Where the clock goes forward that night, midnight plus twelve hours would be 13:00, so noon
  // has to come from the local calendar.
  std::time_t zeit = *library::mittag_des_tages("2026-03-29");  // the day daylight saving time begins
  std::tm teile{};
  localtime_r(&zeit, &teile);
  EXPECT_EQ(teile.tm_hour, 12);
  EXPECT_EQ(teile.tm_mday, 29);
}

}  // namespace
}  // namespace fieldreel::test
