/*
 * Checks the clean-up of left-over "_downscaling_" files in the video folder by ageing files
 * artificially and comparing what remains. The age limit is bracketed from both sides: first with
 * files aged 11 and 13 hours, then by passing a later moment as the current time.
 */
#include "library/arbeitsdateien.hpp"

#include <gtest/gtest.h>

#include "bibliothek_umgebung.hpp"
#include "library/videoliste.hpp"

namespace fieldreel::test {
namespace {

using Arbeitsdateien = BibliothekUmgebung;
using namespace std::chrono_literals;

TEST_F(Arbeitsdateien, OldWorkingFilesGoYoungOnesStayAndAreNeverListed) {
  altere(lege_an(videos() / "_downscaling_Alt_HD.mp4"), 13h);
  altere(lege_an(videos() / "_downscaling_Jung_HD.mp4"), 11h);
  // Only working files are touched, however old other files are.
  altere(lege_an(videos() / "Spiel.mp4"), 24h * 400);
  altere(lege_an(videos() / "downscaling_Spiel.mp4"), 24h * 400);
  // A folder with the working prefix, aged past the limit, must survive as well: the count below
  // is 1, for the 13-hour file.
  fs::create_directory(videos() / "_downscaling_ordner");
  altere(videos() / "_downscaling_ordner", 24h);

  EXPECT_EQ(library::raeume_alte_arbeitsdateien(orte()), 1u);
  EXPECT_EQ(inhalt(videos()), (std::set<std::string>{"_downscaling_Jung_HD.mp4", "Spiel.mp4", "downscaling_Spiel.mp4",
                                                     "_downscaling_ordner"}));

  // The young working file is still on disk here, yet the list must leave it out.
  const nlohmann::json liste = library::list_videos(orte());
  ASSERT_EQ(liste.size(), 2u);
  EXPECT_EQ(liste[0].at("file"), "Videos/Spiel.mp4");
  EXPECT_EQ(liste[1].at("file"), "Videos/downscaling_Spiel.mp4");
}

TEST_F(Arbeitsdateien, AgeIsMeasuredFromTheGivenMoment) {
  const fs::path datei = lege_an(videos() / "_downscaling_x_HD.mp4");
  altere(datei, 1h);
  // The file is 1 h old, so this moment makes it 11.5 h and it stays; the next call makes it 12.5
  // h and it goes.
  EXPECT_EQ(library::raeume_alte_arbeitsdateien(orte(), std::chrono::system_clock::now() + 10h + 30min), 0u);
  EXPECT_TRUE(fs::exists(datei));
  EXPECT_EQ(library::raeume_alte_arbeitsdateien(orte(), std::chrono::system_clock::now() + 11h + 30min), 1u);
  EXPECT_FALSE(fs::exists(datei));
}

}  // namespace
}  // namespace fieldreel::test
