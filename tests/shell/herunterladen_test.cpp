/*
 * Checks how a suggested download name turns into a path that is still unused in its folder, and
 * how the download folder follows the user's XDG settings. Each test works in its own temp folder,
 * with the process id in its name so that parallel runs do not collide.
 */
#include "shell/herunterladen.hpp"

#include <fstream>

#include <gtest/gtest.h>

namespace fieldreel::shell {
namespace {

namespace fs = std::filesystem;

TEST(EindeutigerZielpfad, VergibtFreieNamen) {
  const fs::path ordner = fs::path(testing::TempDir()) / ("downloads_" + std::to_string(::getpid()));
  fs::remove_all(ordner);
  fs::create_directories(ordner);
  for (const char* name : {"bericht.pdf", "bericht (1).pdf", "README", ".versteckt"}) {
    std::ofstream(ordner / name) << "x";
  }
  // The counter goes before the extension and skips taken numbers, so "bericht.pdf" becomes
  // "bericht (2).pdf". Losing its leading dot, ".versteckt" no longer clashes with the existing
  // file.
  const std::vector<std::pair<std::string, std::string>> faelle = {
      {"neu.mp4", "neu.mp4"},
      {"bericht.pdf", "bericht (2).pdf"},
      {"README", "README (1)"},
      {"../../etc/passwd", "passwd"},
      {"C:\\Users\\x\\bild.png", "bild.png"},
      {"", "download"},
      {"..", "download"},
      {".versteckt", "versteckt"},
      {"archiv.tar.gz", "archiv.tar.gz"},
      {"zeile\nbruch.txt", "zeilebruch.txt"},
  };
  for (const auto& [vorschlag, erwartet] : faelle) {
    SCOPED_TRACE(vorschlag);
    EXPECT_EQ(eindeutiger_zielpfad(ordner, vorschlag), ordner / erwartet);
  }
  fs::remove_all(ordner);
}

TEST(DownloadOrdner, FolgtDerXdgAngabe) {
  const fs::path home = fs::path(testing::TempDir()) / ("home_" + std::to_string(::getpid()));
  fs::remove_all(home);
  fs::create_directories(home / ".config");
  // The folder named here does not exist yet, so download_ordner must both expand $HOME and create
  // it.
  std::ofstream(home / ".config" / "user-dirs.dirs") << "XDG_DOWNLOAD_DIR=\"$HOME/Heruntergeladen\"\n";
  ::setenv("HOME", home.c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);
  EXPECT_EQ(download_ordner(), home / "Heruntergeladen");
  EXPECT_TRUE(fs::is_directory(home / "Heruntergeladen"));
  fs::remove_all(home);
}

}  // namespace
}  // namespace fieldreel::shell
