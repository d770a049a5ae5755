#include "shell/oeffnen.hpp"

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace fieldreel::shell {
namespace {

namespace fs = std::filesystem;

// The fake xdg-open's record: one line per start, appended.
std::vector<std::string> warte_auf_mitschrift(const fs::path& mitschrift) {
  const auto leer = [&mitschrift] {
    std::error_code fehler;
    return !fs::exists(mitschrift, fehler) || fs::file_size(mitschrift, fehler) == 0;
  };
  for (int versuch = 0; versuch < 200 && leer(); ++versuch) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  std::vector<std::string> zeilen;
  std::ifstream ein(mitschrift);
  for (std::string zeile; std::getline(ein, zeile);) zeilen.push_back(zeile);
  return zeilen;
}

// Only a form lying directly in the real Vordrucke folder, named *.html, is
// opened; a link out of the folder, another kind of file, a missing form or a
// missing folder never reach xdg-open.
TEST(VordruckOeffnen, NurEinFormularInVordruckeErreichtXdgOpen) {
  const fs::path ordner = fs::path(testing::TempDir()) / ("vordruck_oeffnen_" + std::to_string(::getpid()));
  fs::remove_all(ordner);
  fs::create_directories(ordner / "bin");
  const fs::path vordrucke = ordner / "Vordrucke";
  fs::create_directories(vordrucke);
  const fs::path mitschrift = ordner / "xdg.txt";
  std::ofstream(ordner / "bin" / "xdg-open") << "#!/bin/sh\nprintf '%s\\n' \"$*\" >> '" << mitschrift.string() << "'\n";
  fs::permissions(ordner / "bin" / "xdg-open", fs::perms::owner_all);
  ::setenv("PATH", ((ordner / "bin").string() + ":" + std::getenv("PATH")).c_str(), 1);

  std::ofstream(vordrucke / "Elternbogen_Team_2026-10.HTML") << "<html></html>";
  std::ofstream(vordrucke / "notiz.txt") << "x";
  std::ofstream(ordner / "draussen.html") << "<html></html>";
  fs::create_symlink(ordner / "draussen.html", vordrucke / "Elternbogen_Link_2026-10.html");
  fs::create_directories(vordrucke / "Ordner.html");

  struct Fall {
    std::optional<fs::path> formular;
    fs::path vordrucke;
  };
  const Fall abgelehnt[] = {
      {std::nullopt, vordrucke},
      {vordrucke / "Elternbogen_Link_2026-10.html", vordrucke},
      {vordrucke / "notiz.txt", vordrucke},
      {vordrucke / "Ordner.html", vordrucke},
      {vordrucke / "fehlt.html", vordrucke},
      {ordner / "draussen.html", vordrucke},
      {vordrucke / "Elternbogen_Team_2026-10.HTML", ordner / "gibt_es_nicht"},
  };
  for (const Fall& fall : abgelehnt) {
    EXPECT_FALSE(vordruck_oeffnen(fall.formular, fall.vordrucke)) << fall.formular.value_or("(keins)");
  }

  // Through a path with ".." the real path still lies in Vordrucke.
  EXPECT_TRUE(vordruck_oeffnen(vordrucke / ".." / "Vordrucke" / "Elternbogen_Team_2026-10.HTML", vordrucke));
  // Only that one start is recorded: none of the refused ones above reached xdg-open.
  EXPECT_EQ(warte_auf_mitschrift(mitschrift),
            std::vector<std::string>{(vordrucke / "Elternbogen_Team_2026-10.HTML").string()});
  fs::remove_all(ordner);
}

}  // namespace
}  // namespace fieldreel::shell
