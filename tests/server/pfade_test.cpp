/*
 * Checks how a request target becomes a path on disk, or nullopt when the target is refused. A
 * table runs translate_path against the folders of a test::Ordner: the first segment picks the
 * videos, highlights or own-music folder, and everything else falls to the program folder. A
 * second test plants symlinks in the program folder, and the last two exercise the containment
 * check, percent decoding and the cutting of query and fragment on their own. No case needs the
 * target file to exist for a path to come back.
 */
#include <gtest/gtest.h>

#include "common/pfad.hpp"
#include "server/http/pfade.hpp"
#include "testumgebung.hpp"

namespace fieldreel::http {
namespace {

// Ten digits replace the first ten letters, so the length stays 64 and both digits and letters
// occur.
const std::string HEX64 = std::string(64, 'a').replace(0, 10, "0123456789");

TEST(Pfade, Tabelle) {
  test::Ordner ordner;
  const fs::path programm = ordner.programm();
  const fs::path videos = ordner.orte().get_videos_dir();
  const fs::path highlights = ordner.orte().get_highlights_dir();
  // Anlegen::nein only asks for the path. Creating the folder here would make the check after the
  // loop fail.
  const fs::path musik = ordner.orte().get_musik_eigen_dir(Anlegen::nein);
  struct Fall {
    std::string ziel;
    std::optional<fs::path> erwartet;
  };
  // Decoding comes before the collapse: "/Videos/%2e%2e/%2e%2e/x" becomes "/Videos/../../x", the
  // first ".." removes "Videos", the second has nothing left to remove, and "/x" lands in the
  // program folder.
  const Fall faelle[] = {
      {"/", programm},
      {"/index.html?x=1", programm / "index.html"},
      {"/index.html#frag", programm / "index.html"},
      {"/js/app.js", programm / "js" / "app.js"},
      {"/Videos/spiel.mp4", videos / "spiel.mp4"},
      {"/Videos/", videos},
      {"/Videos", videos},
      {"/Videos/a/b.mp4", videos / "a" / "b.mp4"},
      {"/Highlights/x.mp4.musik.json", highlights / "x.mp4.musik.json"},
      {"/Videos/Spiel%20eins.mp4", videos / "Spiel eins.mp4"},
      {"/Videos/%C3%A4.mp4", videos / "ä.mp4"},
      // Traversal collapses first, then the root is chosen; nothing leaves a root.
      {"/Videos/../x.js", programm / "x.js"},
      {"/../../etc/passwd", programm / "etc" / "passwd"},
      {"/Videos/%2e%2e/%2e%2e/x", programm / "x"},
      {"//Videos//a.mp4", videos / "a.mp4"},
      {"/./Videos/./a.mp4", videos / "a.mp4"},
      // Roots are case-sensitive.
      {"/videos/a.mp4", programm / "videos" / "a.mp4"},
      // Backslash, colon, NUL in a segment.
      {"/Videos/a%5Cb.mp4", std::nullopt},
      {"/Videos/C:x", std::nullopt},
      {"/Videos/a%3Ab", std::nullopt},
      {"/Videos/a%00b.mp4", std::nullopt},
      {"/x%5C..%5C..%5Cy", std::nullopt},
      // Own music: exactly one segment of 64 lower-case hex digits + ".m4a".
      {"/EigeneMusik/" + HEX64 + ".m4a", musik / (HEX64 + ".m4a")},
      {"/EigeneMusik/" + std::string(64, 'A') + ".m4a", std::nullopt},
      {"/EigeneMusik/" + HEX64 + ".M4A", std::nullopt},
      {"/EigeneMusik/" + HEX64.substr(1) + ".m4a", std::nullopt},
      {"/EigeneMusik/" + HEX64 + "0.m4a", std::nullopt},
      {"/EigeneMusik/" + std::string(63, 'a') + "g.m4a", std::nullopt},
      {"/EigeneMusik/sub/" + HEX64 + ".m4a", std::nullopt},
      {"/EigeneMusik/" + HEX64 + ".m4a/x", std::nullopt},
      {"/EigeneMusik/", std::nullopt},
      {"/EigeneMusik", std::nullopt},
  };
  for (const auto& fall : faelle) {
    EXPECT_EQ(translate_path(fall.ziel, ordner.orte()), fall.erwartet) << fall.ziel;
  }
  EXPECT_FALSE(fs::exists(musik)) << "the lookup must not create the own-music folder";
}

TEST(Pfade, LinksImProgrammOrdnerFuehrenNichtHinaus) {
  test::Ordner ordner;
  const fs::path programm = ordner.programm();
  const fs::path daten = ordner.orte().daten_ordner();
  test::datei_schreiben(daten / "einstellungen.json", "{}");
  test::datei_schreiben(ordner.wurzel() / "geheim.txt", "x");
  // One link leads to a folder and one to a file, both outside the program folder. Each has to be
  // refused by where it leads, as its own path lies inside.
  fs::create_directory_symlink(daten, programm / "daten");
  fs::create_symlink(ordner.wurzel() / "geheim.txt", programm / "geheim.txt");
  fs::create_directories(programm / "bilder");
  test::datei_schreiben(programm / "bilder" / "a.png", "png");
  // The expected result for this link is its own path, not the resolved bilder/a.png.
  fs::create_symlink(programm / "bilder" / "a.png", programm / "b.png");

  EXPECT_EQ(translate_path("/daten/einstellungen.json", ordner.orte()), std::nullopt);
  EXPECT_EQ(translate_path("/daten/", ordner.orte()), std::nullopt);
  EXPECT_EQ(translate_path("/geheim.txt", ordner.orte()), std::nullopt);
  // A link that stays inside the program folder is fine.
  EXPECT_EQ(translate_path("/b.png", ordner.orte()), programm / "b.png");
}

TEST(Pfade, LiegtIn) {
  EXPECT_TRUE(liegt_in("/a/b/c", "/a/b"));
  // A folder counts as lying in itself, and a trailing slash changes nothing.
  EXPECT_TRUE(liegt_in("/a/b", "/a/b/"));
  EXPECT_TRUE(liegt_in("/a/b/../b/c", "/a/b"));
  // "/a/bc" begins with the text "/a/b", so a plain prefix comparison would wrongly accept it;
  // whole segments have to match.
  EXPECT_FALSE(liegt_in("/a/bc", "/a/b"));
  EXPECT_FALSE(liegt_in("/a/b/../c", "/a/b"));
  EXPECT_FALSE(liegt_in("/A/b", "/a/b"));
}

TEST(Pfade, ProzentDekodierung) {
  EXPECT_EQ(prozent_dekodiert("a%20b"), "a b");
  // "%zz" has no hex digits and "%4" is one short, so both stay as written instead of failing.
  EXPECT_EQ(prozent_dekodiert("%zz%4"), "%zz%4");
  // Decoding yields raw bytes: a lone 0xE4 is not valid UTF-8 and still passes through.
  EXPECT_EQ(prozent_dekodiert("%e4"), "\xe4");
  EXPECT_EQ(pfad_teil("/a/b?c#d"), "/a/b");
  // Whichever of "?" and "#" comes first ends the path.
  EXPECT_EQ(pfad_teil("/a#d?x"), "/a");
}

}  // namespace
}  // namespace fieldreel::http
