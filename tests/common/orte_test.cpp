/*
 * Checks how the program derives its version, its release channel and its data folders from a
 * program folder, a home folder and the kind of build. The fixture lays both folders out under a
 * temporary root; tests write version.txt, build_info.json or user-dirs.dirs there, build an Orte
 * and compare the paths it returns. Some getters also create the folder they name, so the order of
 * calls and checks matters: a test that wants to see a folder missing must look before such a
 * getter runs.
 */
#include "common/orte.hpp"

#include <gtest/gtest.h>

#include <fstream>

namespace fieldreel {
namespace {

class OrteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    wurzel_ = fs::temp_directory_path() /
              ("orte_test_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(wurzel_);
    // Program folder and home lie side by side, so a returned path shows which of the two it was
    // derived from.
    fs::create_directories(wurzel_ / "programm");
    fs::create_directories(wurzel_ / "home");
  }
  void TearDown() override { fs::remove_all(wurzel_); }

  // Writes into the program folder, where version.txt and build_info.json are looked up.
  void schreiben(const std::string& name, const std::string& inhalt) {
    std::ofstream(wurzel_ / "programm" / name, std::ios::binary) << inhalt;
  }

  // No XdgOrdner is passed, so the tests expect user-dirs.dirs below home/.config and the log
  // below home/.local/state.
  Orte orte(Bauart bauart) { return Orte(wurzel_ / "programm", wurzel_ / "home", bauart); }

  fs::path wurzel_;
};

TEST_F(OrteTest, VersionIsTrimmedAndDefaultsToZero) {
  // A missing file and an empty one both give 0.0.0, so callers always have a version to compare.
  EXPECT_EQ(read_current_version(wurzel_ / "programm"), "0.0.0");
  schreiben("version.txt", "");
  EXPECT_EQ(read_current_version(wurzel_ / "programm"), "0.0.0");
  schreiben("version.txt", " 2.6.1\n");
  EXPECT_EQ(read_current_version(wurzel_ / "programm"), "2.6.1");
}

TEST_F(OrteTest, ChannelNeedsMatchingVersionAndKnownValue) {
  struct Fall {
    const char* build_info;
    const char* kanal;
  };
  // build_info.json counts only if its version, trimmed, equals the one in version.txt. A file
  // naming 2.6.0 beside version 2.6.1 is ignored, and so are an unknown channel, a missing one, an
  // array and broken text; each gives "direkt".
  const Fall faelle[] = {
      {R"({"version": "2.6.1", "kanal": "store"})", "store"},
      {R"({"version": " 2.6.1 ", "kanal": "store"})", "store"},
      {R"({"version": "2.6.0", "kanal": "store"})", "direkt"},
      {R"({"version": "2.6.1", "kanal": "beta"})", "direkt"},
      {R"({"version": "2.6.1"})", "direkt"},
      {R"(["store"])", "direkt"},
      {"kaputt", "direkt"},
  };
  schreiben("version.txt", "2.6.1\n");
  for (const auto& fall : faelle) {
    schreiben("build_info.json", fall.build_info);
    EXPECT_EQ(lies_kanal(wurzel_ / "programm"), fall.kanal) << fall.build_info;
  }
  fs::remove(wurzel_ / "programm" / "build_info.json");
  EXPECT_EQ(lies_kanal(wurzel_ / "programm"), "direkt");
}

TEST_F(OrteTest, PackagedFoldersLieInTheDataRootAndComeBack) {
  auto o = orte(Bauart::gepackt);
  const fs::path wurzel = wurzel_ / "home" / "Documents" / "Fieldreel";
  EXPECT_EQ(o.dokumente_fieldreel(), wurzel);
  EXPECT_EQ(o.get_highlights_dir(), wurzel / "Highlights");
  // The folder is deleted between two calls: the getter must create it each time, not just at the
  // first call.
  fs::remove_all(wurzel / "Highlights");
  EXPECT_TRUE(fs::is_directory(o.get_highlights_dir()));
  EXPECT_EQ(o.settings_path(), wurzel / "einstellungen.json");

  // With Anlegen::nein only the path is computed. The check for the missing folder has to come
  // before the call without an argument, which creates it.
  EXPECT_EQ(o.get_fotos_dir(Anlegen::nein), wurzel / "Fotos");
  EXPECT_FALSE(fs::exists(wurzel / "Fotos"));
  EXPECT_TRUE(fs::is_directory(o.get_fotos_dir()));
}

// The data root follows the desktop's documents folder as user-dirs.dirs names
// it; whatever is wrong with that file falls back to home/Documents, and data
// already in home/Documents/Fieldreel keeps its place.
TEST_F(OrteTest, DataRootLiesInTheDesktopsDocumentsFolder) {
  struct Fall {
    const char* grund;
    const char* user_dirs;  // nullptr: no such file
    bool hat_alte_daten;    // home/Documents/Fieldreel holds a recording
    fs::path erwartet;      // relative to home unless absolute
  };
  const fs::path fremd = wurzel_ / "woanders" / "Akten";
  // Must outlive the table, since the row below keeps only the pointer from c_str().
  const std::string fremd_zeile = "XDG_DOCUMENTS_DIR=\"" + fremd.string() + "\"\n";
  // A value is taken only if it is quoted and starts with $HOME/ or is absolute; a backslash
  // before a quote is removed. "$HOME/" names home itself and would put the data root straight
  // into it, so Documents is used instead.
  const Fall faelle[] = {
      {"German desktop", "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\nXDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n", false,
       "Dokumente/Fieldreel"},
      {"comment and blanks around", "# von xdg-user-dirs-update\n  XDG_DOCUMENTS_DIR=\"$HOME/Meine Dokumente\"  \n",
       false, "Meine Dokumente/Fieldreel"},
      {"escaped quote in the name", "XDG_DOCUMENTS_DIR=\"$HOME/Doku\\\"mente\"\n", false, "Doku\"mente/Fieldreel"},
      {"absolute path", fremd_zeile.c_str(), false, fremd / "Fieldreel"},
      {"no file", nullptr, false, "Documents/Fieldreel"},
      {"no documents line", "XDG_MUSIC_DIR=\"$HOME/Musik\"\n", false, "Documents/Fieldreel"},
      {"documents switched off (home itself)", "XDG_DOCUMENTS_DIR=\"$HOME/\"\n", false, "Documents/Fieldreel"},
      {"unquoted value", "XDG_DOCUMENTS_DIR=$HOME/Dokumente\n", false, "Documents/Fieldreel"},
      {"relative value", "XDG_DOCUMENTS_DIR=\"Dokumente\"\n", false, "Documents/Fieldreel"},
      {"old data root with data is kept", "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n", true, "Documents/Fieldreel"},
  };
  const fs::path home = wurzel_ / "home";
  for (const auto& fall : faelle) {
    SCOPED_TRACE(fall.grund);
    // Starts every row with an empty home; a recording or folder from the row before could
    // otherwise decide where the data root lies.
    fs::remove_all(home);
    fs::create_directories(home / ".config");
    if (fall.user_dirs != nullptr) std::ofstream(home / ".config" / "user-dirs.dirs") << fall.user_dirs;
    if (fall.hat_alte_daten) {
      fs::create_directories(home / "Documents" / "Fieldreel" / "Videos");
      std::ofstream(home / "Documents" / "Fieldreel" / "Videos" / "Spiel.mp4") << "x";
    }
    auto o = orte(Bauart::gepackt);
    const fs::path erwartet = fall.erwartet.is_absolute() ? fall.erwartet : home / fall.erwartet;
    EXPECT_EQ(o.dokumente_fieldreel(), erwartet);
    EXPECT_EQ(o.get_videos_dir(), erwartet / "Videos");
    EXPECT_EQ(o.settings_path(), erwartet / "einstellungen.json");
  }
  // An empty old folder is no data: the documents folder wins.
  fs::remove_all(home);
  // Differs from the last row of the table in one point: the old folder exists but holds nothing.
  fs::create_directories(home / "Documents" / "Fieldreel");
  fs::create_directories(wurzel_ / "xdg");
  std::ofstream(wurzel_ / "xdg" / "user-dirs.dirs") << "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n";
  // The configuration folder now lies outside home. user-dirs.dirs is read from there, while $HOME
  // inside it still means the home passed in.
  const Orte o(wurzel_ / "programm", home, Bauart::gepackt, XdgOrdner{.konfiguration = wurzel_ / "xdg"});
  EXPECT_EQ(o.dokumente_fieldreel(), home / "Dokumente" / "Fieldreel");
}

TEST_F(OrteTest, DevelopmentDataStaysOutOfTheProgramFolder) {
  auto o = orte(Bauart::entwicklung);
  // Without its own Videos folder a development run uses the packaged one.
  EXPECT_EQ(o.get_videos_dir(), wurzel_ / "home" / "Documents" / "Fieldreel" / "Videos");
  const fs::path daten = wurzel_ / "entwicklungsdaten";
  fs::create_directories(daten / "Videos");
  // The same object now answers differently, so the choice is made at each call and not once in
  // the constructor.
  EXPECT_EQ(o.get_videos_dir(), daten / "Videos");
  EXPECT_EQ(o.settings_path(), daten / "einstellungen.json");
  for (const fs::path& ordner : {o.get_highlights_dir(), o.get_sicherung_dir(), o.get_vordrucke_dir()}) {
    // Walks both paths component by component. If the base path is used up without a difference,
    // the folder lies inside it. For .../programm and .../entwicklungsdaten/Highlights the walk
    // stops at "programm", which is the wanted result. This form of std::mismatch needs ordner to
    // have at least as many components as the base path.
    auto [ende, _] = std::mismatch(o.get_base_path().begin(), o.get_base_path().end(), ordner.begin());
    EXPECT_NE(ende, o.get_base_path().end()) << ordner << " liegt im Programmordner";
  }
  // Profile and log keep their packaged places.
  EXPECT_EQ(o.profil_ordner(), wurzel_ / "home" / "Documents" / "Fieldreel" / "Programmdaten" / "Profil");
  EXPECT_EQ(o.protokoll_ordner(), wurzel_ / "home" / ".local" / "state" / "Fieldreel");
}

TEST_F(OrteTest, StoreChannelKeepsTheLogInTheDataRoot) {
  // Both files must name the same version, or the channel would fall back to "direkt" and the log
  // would go to home/.local/state.
  schreiben("version.txt", "1.0");
  schreiben("build_info.json", R"({"version": "1.0", "kanal": "store"})");
  auto o = orte(Bauart::gepackt);
  EXPECT_TRUE(o.ist_store());
  EXPECT_EQ(o.protokoll_ordner(), wurzel_ / "home" / "Documents" / "Fieldreel" / "Programmdaten" / "Protokoll");
}

}  // namespace
}  // namespace fieldreel
