/*
 * Pins down the name rules that decide which files belong together and which count as recordings,
 * using tables of names with the expected answers. The functions work on strings alone, so no file
 * has to exist. Stem, extension and path helpers are checked on their edge cases at the end.
 */
#include "library/namen.hpp"

#include <gtest/gtest.h>

namespace fieldreel::library {
namespace {

TEST(Namen, CanonicalNameTiesUploadVersionsToTheirRecording) {
  struct Fall {
    const char* name;
    const char* kanonisch;
    bool ist_fassung;
  };
  // The suffix is "_HD" in either case, optionally followed by a blank and digits in brackets, and
  // it counts before .mp4 but not before .mov. The canonical name then ends in lower-case ".mp4",
  // even for "Spiel_hd (3).MP4".
  const Fall faelle[] = {
      {"Spiel.mp4", "Spiel.mp4", false},
      {"Spiel_HD.mp4", "Spiel.mp4", true},
      {"Spiel_hd (3).MP4", "Spiel.mp4", true},
      {"Spiel_HD (12).mp4", "Spiel.mp4", true},
      {"Spiel_HD (x).mp4", "Spiel_HD (x).mp4", false},
      {"Spiel_HD ().mp4", "Spiel_HD ().mp4", false},
      {"Spiel_HD(2).mp4", "Spiel_HD(2).mp4", false},
      {"Spiel_HD.mov", "Spiel_HD.mov", false},
      {"Spiel.mov", "Spiel.mov", false},
      {"Köln_HD.mp4", "Köln.mp4", true},
  };
  for (const auto& fall : faelle) {
    EXPECT_EQ(canonical_video_name(fall.name), fall.kanonisch) << fall.name;
    EXPECT_EQ(ist_upload_fassung_name(fall.name), fall.ist_fassung) << fall.name;
  }
  EXPECT_EQ(kanonischer_stamm("Spiel_HD (2).mp4"), "Spiel");
  EXPECT_EQ(kanonischer_stamm("1. FC Köln.mov"), "1. FC Köln");
}

TEST(Namen, RecordingsHaveAVideoExtensionAndAreNoWorkingFiles) {
  struct Fall {
    const char* name;
    bool aufnahme;
    bool arbeitsdatei;
  };
  // The two answers are not opposites: "notizen.txt" is neither. Extensions match in any letter
  // case, the working-file prefix only in lower case.
  const Fall faelle[] = {
      {"Spiel.mp4", true, false},
      {"Spiel.MOV", true, false},
      {"a.mkv", true, false},
      {"a.AvI", true, false},
      {"a.webm", true, false},
      {"a.mp4.txt", false, false},
      {"notizen.txt", false, false},
      {"mp4", false, false},
      {"_downscaling_Spiel_HD.mp4", false, true},
      {"_Downscaling_x.mp4", true, false},
  };
  for (const auto& fall : faelle) {
    EXPECT_EQ(ist_aufnahme_name(fall.name), fall.aufnahme) << fall.name;
    EXPECT_EQ(ist_arbeitsdatei(fall.name), fall.arbeitsdatei) << fall.name;
  }
}

TEST(Namen, ExtensionAndPathComponent) {
  EXPECT_EQ(ohne_endung("Spiel.mp4"), "Spiel");
  EXPECT_EQ(ohne_endung("a.b.mov"), "a.b");
  EXPECT_EQ(ohne_endung("ohne"), "ohne");
  // A leading dot starts the name, not an extension.
  EXPECT_EQ(ohne_endung(".mp4"), ".mp4");
  EXPECT_EQ(endung("Clip.mp4"), ".mp4");
  EXPECT_EQ(endung("Clip"), "");

  EXPECT_EQ(ohne_video_endung("Neu.mov"), "Neu");
  EXPECT_EQ(ohne_video_endung("Neu.MP4"), "Neu");
  EXPECT_EQ(ohne_video_endung("1. FC Köln"), "1. FC Köln");
  // Cutting at the last dot would leave "Spiel v2"; ".5" is no video extension, so the name stays
  // whole.
  EXPECT_EQ(ohne_video_endung("Spiel v2.5"), "Spiel v2.5");

  EXPECT_EQ(letzte_pfadkomponente("Videos/Spiel.mp4"), "Spiel.mp4");
  // Backslashes separate too, whatever system the code runs on.
  EXPECT_EQ(letzte_pfadkomponente("C:\\Users\\x\\Spiel.mp4"), "Spiel.mp4");
  EXPECT_EQ(letzte_pfadkomponente("../../etc/passwd"), "passwd");
  // A trailing slash leaves an empty name, which callers have to expect.
  EXPECT_EQ(letzte_pfadkomponente("Videos/"), "");
  EXPECT_EQ(letzte_pfadkomponente("Spiel.mp4"), "Spiel.mp4");
}

}  // namespace
}  // namespace fieldreel::library
