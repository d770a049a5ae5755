/*
 * Checks how a name is cut to its last component and how a folder is opened when no session bus
 * can be reached. For the second, a shell script named xdg-open is placed first in PATH and
 * records its arguments in a file, which the test awaits and compares.
 */
#include "shell/dateimanager.hpp"

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

namespace fieldreel::shell {
namespace {

namespace fs = std::filesystem;

// Only the last path component of what the page sends reaches the file manager.
TEST(Dateimanager, NurDerLetzteBestandteil) {
  struct Fall {
    const char* name;
    const char* letzter;
  };
  // Backslashes separate like slashes, so "..\\..\\Windows\\x.mp4" gives "x.mp4". A name ending in
  // a separator or in ".." gives an empty string.
  const Fall faelle[] = {
      {"Highlights/x.mp4", "x.mp4"},        {"Highlights/../../x.mp4", "x.mp4"}, {"x.mp4", "x.mp4"},
      {"..\\..\\Windows\\x.mp4", "x.mp4"}, {"/etc/passwd", "passwd"},            {"Highlights/", ""},
      {"..", ""},                           {"Highlights/..", ""},               {"", ""},
  };
  for (const auto& fall : faelle) EXPECT_EQ(letzter_bestandteil(fall.name), fall.letzter) << fall.name;
}

// With no file manager on the bus, the folder opens through xdg-open.
TEST(Dateimanager, OhneDateimanagerOeffnetXdgOpenDenOrdner) {
  const fs::path ordner = fs::path(testing::TempDir()) / ("dateimanager_" + std::to_string(::getpid()));
  fs::remove_all(ordner);
  fs::create_directories(ordner / "bin");
  const fs::path mitschrift = ordner / "xdg.txt";
  // The script writes to a ".neu" file and renames it, so the awaited file appears only with its
  // full content.
  std::ofstream(ordner / "bin" / "xdg-open") << "#!/bin/sh\nprintf '%s\\n' \"$*\" > '" << mitschrift.string()
                                             << ".neu' && mv '" << mitschrift.string() << ".neu' '"
                                             << mitschrift.string() << "'\n";
  fs::permissions(ordner / "bin" / "xdg-open", fs::perms::owner_all);
  ::setenv("PATH", ((ordner / "bin").string() + ":" + std::getenv("PATH")).c_str(), 1);
  ::setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + (ordner / "kein_bus").string()).c_str(), 1);

  im_dateimanager_zeigen(ordner / "Highlights" / "x.mp4", ordner / "Highlights");

  // Polls for up to 200 times 50 ms, about 10 s, as the script may still be running when the call
  // returns.
  for (int versuch = 0; versuch < 200 && !fs::exists(mitschrift); ++versuch) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  std::ifstream ein(mitschrift);
  std::string zeile;
  std::getline(ein, zeile);
  EXPECT_EQ(zeile, (ordner / "Highlights").string());
  fs::remove_all(ordner);
}

}  // namespace
}  // namespace fieldreel::shell
