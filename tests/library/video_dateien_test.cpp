// Listing the video files of a folder with their sizes.
#include <gtest/gtest.h>

#include <map>

#include "library/video_dateien.hpp"
#include "bibliothek_umgebung.hpp"

namespace fieldreel::test {
namespace {

using VideoDateien = BibliothekUmgebung;

// Keyed by name, so the comparison does not depend on the order in which the folder is read.
std::map<std::string, std::uintmax_t> als_verzeichnis(const std::vector<library::VideoDatei>& dateien) {
  std::map<std::string, std::uintmax_t> verzeichnis;
  for (const library::VideoDatei& datei : dateien) verzeichnis.emplace(datei.name, datei.groesse_bytes);
  return verzeichnis;
}

TEST_F(VideoDateien, NurRegulaereVideodateienMitGroesse) {
  lege_an(videos() / "Spiel.mp4", "12345");
  lege_an(videos() / "Abend.MOV", "123");
  // The ending counts in upper case too, and each file has its own length, so a size given to the
  // wrong name shows up.
  lege_an(videos() / "_downscaling_Spiel_HD.mp4", "1234567");
  lege_an(videos() / "Notiz.txt", "12");
  fs::create_directories(videos() / "Ordner.mp4");
  // A link is followed: the entry carries the link's own name with the 5 bytes of its target.
  fs::create_symlink(videos() / "Spiel.mp4", videos() / "Verweis.mkv");
  // The target does not exist. Such a link must drop out of the list without setting the error
  // code.
  fs::create_symlink(videos() / "Fehlt.mp4", videos() / "Tot.avi");

  std::error_code fehler;
  const auto dateien = library::video_dateien(videos(), fehler);
  EXPECT_FALSE(fehler);
  EXPECT_EQ(als_verzeichnis(dateien), (std::map<std::string, std::uintmax_t>{{"Spiel.mp4", 5},
                                                                             {"Abend.MOV", 3},
                                                                             {"_downscaling_Spiel_HD.mp4", 7},
                                                                             {"Verweis.mkv", 5}}));
}

TEST_F(VideoDateien, FehlenderOrdnerMeldetFehler) {
  std::error_code fehler;
  // The list is empty here as for an empty folder; only the error code tells the two apart.
  EXPECT_TRUE(library::video_dateien(videos() / "gibt_es_nicht", fehler).empty());
  EXPECT_TRUE(fehler);
}

}  // namespace
}  // namespace fieldreel::test
