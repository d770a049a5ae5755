/*
 * Checks how the files of the video folder become the JSON list of recordings and the answer built
 * around it. The list tests put files into the fixture's folders, call the library with its Orte
 * and compare names, order, sizes, times and metadata. Metadata come from JSON files in the
 * preview folder that are named after the recording's stem and its size in bytes, so the length of
 * the test content decides which of them belongs to a recording. The last test checks the time
 * text alone, without any folder.
 */
#include "library/videoliste.hpp"

#include <gtest/gtest.h>

#include <ctime>

#include "bibliothek_umgebung.hpp"
#include "common/zeit.hpp"
#include "platform/datei.hpp"

namespace fieldreel::test {
namespace {

using Videoliste = BibliothekUmgebung;

// Keeps the order of the list, so that the tests can check the sorting as well.
std::vector<std::string> dateien(const nlohmann::json& liste) {
  std::vector<std::string> namen;
  for (const auto& eintrag : liste) namen.push_back(eintrag.at("file").get<std::string>());
  return namen;
}

TEST_F(Videoliste, ListsRecordingsInCodeOrderWithoutWorkingFilesAndOtherFiles) {
  lege_an(videos() / "spiel.mp4");
  lege_an(videos() / "Spiel.mp4");
  lege_an(videos() / "Spiel_HD.mp4");
  lege_an(videos() / "Ärger.MOV");
  lege_an(videos() / "Abend.webm");
  lege_an(videos() / "notizen.txt");
  lege_an(videos() / "_downscaling_Spiel_HD.mp4");
  fs::create_directory(videos() / "Ordner.mp4");

  const nlohmann::json liste = library::list_videos(orte());
  // The order is that of the bytes: capitals come before small letters, "." before "_", and "Ä",
  // whose first UTF-8 byte lies above ASCII, comes last.
  EXPECT_EQ(dateien(liste), (std::vector<std::string>{"Videos/Abend.webm", "Videos/Spiel.mp4", "Videos/Spiel_HD.mp4",
                                                      "Videos/spiel.mp4", "Videos/Ärger.MOV"}));
  EXPECT_EQ(liste[4].at("name"), "Ärger");
}

TEST_F(Videoliste, EntryCarriesSizeAndLocalModificationTime) {
  const fs::path pfad = lege_an(videos() / "Spiel.mp4", "12345");
  std::tm teile{};
  teile.tm_year = 2026 - 1900;
  // Months count from 0, so 8 is September.
  teile.tm_mon = 8;
  teile.tm_mday = 23;
  teile.tm_hour = 12;
  // Lets mktime find out whether daylight saving time applies, so that noon is local noon in
  // whatever time zone the test runs.
  teile.tm_isdst = -1;
  const auto mittag = std::chrono::system_clock::from_time_t(std::mktime(&teile));
  ASSERT_FALSE(platform::setze_dateizeiten(pfad, platform::Dateizeiten{mittag, mittag}));

  nlohmann::json liste = library::list_videos(orte());
  ASSERT_EQ(liste.size(), 1u);
  EXPECT_EQ(liste[0].at("size"), 5);
  EXPECT_EQ(liste[0].at("mtime"), "2026-09-23T12:00:00");
  EXPECT_EQ(liste[0].at("name"), "Spiel");
  EXPECT_FALSE(liste[0].contains("dauer"));

  // 250 microseconds must appear as ".000250", with the leading zeros kept.
  const auto mit_bruch = mittag + std::chrono::microseconds(250);
  ASSERT_FALSE(platform::setze_dateizeiten(pfad, platform::Dateizeiten{mit_bruch, mit_bruch}));
  liste = library::list_videos(orte());
  EXPECT_EQ(liste[0].at("mtime"), "2026-09-23T12:00:00.000250");
}

TEST_F(Videoliste, CopiesOnlyPresentNonZeroValuesOfTheStoredMetadata) {
  lege_an(videos() / "Spiel.mp4", "1234567");
  lege_an(videos() / "Kurz.mp4", "12");
  lege_an(videos() / "Ohne.mp4", "123");
  const fs::path vorschau = orte().get_vorschau_dir();
  // The recording holds 7 bytes, hence the key "Spiel__7".
  lege_an(vorschau / "Spiel__7.json", R"({"dauer": 5400.5, "breite": 3840, "hoehe": 2160})");
  // A width of 0 counts as unknown and must be left out just like the height, which is missing
  // here.
  lege_an(vorschau / "Kurz__2.json", R"({"dauer": 12.3, "breite": 0})");
  // Metadata of an earlier size of the same name belongs to another key.
  lege_an(vorschau / "Ohne__99.json", R"({"dauer": 1.0})");

  const nlohmann::json liste = library::list_videos(orte());
  ASSERT_EQ(liste.size(), 3u);
  // Sorted by name: Kurz, Ohne, Spiel.
  EXPECT_EQ(liste[0].at("file"), "Videos/Kurz.mp4");
  EXPECT_EQ(liste[0].at("dauer"), 12.3);
  EXPECT_FALSE(liste[0].contains("breite"));
  EXPECT_FALSE(liste[0].contains("hoehe"));
  EXPECT_FALSE(liste[1].contains("dauer"));
  EXPECT_EQ(liste[2].at("dauer"), 5400.5);
  EXPECT_EQ(liste[2].at("breite"), 3840);
  EXPECT_EQ(liste[2].at("hoehe"), 2160);
}

TEST_F(Videoliste, BrokenMetadataFileIsIgnored) {
  lege_an(videos() / "Spiel.mp4", "1");
  // The content cannot be parsed. That may cost the metadata, but not the entry of the recording.
  lege_an(orte().get_vorschau_dir() / "Spiel__1.json", "{kaputt");
  const nlohmann::json liste = library::list_videos(orte());
  ASSERT_EQ(liste.size(), 1u);
  EXPECT_FALSE(liste[0].contains("dauer"));
}

TEST_F(Videoliste, NameThatIsNotUtf8DoesNotBreakTheList) {
  // The bytes FF and FE never occur in UTF-8, and nlohmann::json throws when it has to write such
  // a string. One such name would spoil the whole answer, so its entry is left out and the others
  // stay.
  lege_an(videos() / "Spiel\xFF\xFE.mp4");
  lege_an(videos() / "Gut.mp4");
  const HandlerAntwort antwort = library::videos_liste_antwort(orte());
  EXPECT_EQ(antwort.status, 200);
  // The whole answer must be writable as JSON.
  const std::string text = antwort.koerper.dump();
  EXPECT_EQ(dateien(antwort.koerper.at("videos")), (std::vector<std::string>{"Videos/Gut.mp4"}));
  EXPECT_EQ(antwort.koerper.at("videosDir"), videos().string());
  EXPECT_FALSE(text.empty());
}

TEST(IsoLokalzeit, FractionOnlyWhenNotWhole) {
  const auto zeit = std::chrono::system_clock::from_time_t(0);
  // The text depends on the local time zone, so only its length and the added fraction are
  // compared. Nineteen characters are date, "T" and time down to the second.
  const std::string ganz = iso_ortszeit(zeit);
  EXPECT_EQ(ganz.size(), 19u);
  EXPECT_EQ(iso_ortszeit(zeit + std::chrono::microseconds(1)), ganz + ".000001");
  EXPECT_EQ(iso_ortszeit(zeit + std::chrono::milliseconds(500)), ganz + ".500000");
}

}  // namespace
}  // namespace fieldreel::test
