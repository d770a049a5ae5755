/*
 * Checks that losgeloest_starten sets a program running apart from this process, and that a failed
 * start returns a reason. The started shell reports its pid through a file, and the test then
 * looks that pid up in /proc to see its session, parent and open descriptors. The test has to kill
 * the sleep itself, as it would otherwise outlive the test.
 */
#include "platform/losgeloest.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

#include "platform/prozess.hpp"

namespace fieldreel::platform {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Waits for the file the started script writes once it runs (a safety cap only).
std::string warte_auf_inhalt(const fs::path& datei) {
  // 200 tries of 50 ms make about 10 s. If the file never appears the result is empty, and
  // std::stoi in the test throws.
  for (int versuch = 0; versuch < 200 && !fs::exists(datei); ++versuch) std::this_thread::sleep_for(50ms);
  std::ifstream ein(datei);
  std::stringstream inhalt;
  inhalt << ein.rdbuf();
  return inhalt.str();
}

// Field n (from 1) of /proc/<pid>/stat, counted after the command name.
long stat_feld(pid_t pid, int feld) {
  std::ifstream ein("/proc/" + std::to_string(pid) + "/stat");
  std::string zeile;
  std::getline(ein, zeile);
  // The command name may hold blanks and brackets, so counting starts behind the last ')', where
  // field 3 comes first. For field 6 the loop reads four words; a number below 3 reads none and
  // std::stol throws.
  std::istringstream rest(zeile.substr(zeile.rfind(')') + 2));
  std::string wert;
  for (int i = 3; i <= feld; ++i) rest >> wert;
  return std::stol(wert);
}

TEST(Losgeloest, LaeuftInEigenerSitzungOhneErbstueckeUndAusserhalbDerKinderliste) {
  const fs::path ordner = fs::path(testing::TempDir()) / ("losgeloest_" + std::to_string(::getpid()));
  fs::remove_all(ordner);
  fs::create_directories(ordner);
  const fs::path meldung = ordner / "pid";
  // A descriptor without close-on-exec, as a library might leave one open.
  const int geerbt = ::open("/dev/null", O_RDONLY);
  ASSERT_GE(geerbt, 0);

  // The pid goes to a side file that is then moved into place, so the waiting test never reads an
  // empty or partial one. exec keeps the shell's pid, so the reported pid is that of the sleep.
  const auto fehler = losgeloest_starten(
      {"sh", "-c", "echo $$ > \"$1.neu\" && mv \"$1.neu\" \"$1\" && exec sleep 600", "sh", meldung.string()});
  ::close(geerbt);
  ASSERT_FALSE(fehler.has_value()) << *fehler;
  const pid_t pid = std::stoi(warte_auf_inhalt(meldung));

  EXPECT_NE(stat_feld(pid, 6), static_cast<long>(::getsid(0))) << "eigene Sitzung";
  EXPECT_NE(stat_feld(pid, 4), static_cast<long>(::getpid())) << "nicht unser Kind";
  const auto kinder = lebende_kinder();
  EXPECT_EQ(std::find(kinder.begin(), kinder.end(), pid), kinder.end());
  for (const auto& eintrag : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd")) {
    EXPECT_LE(std::stoi(eintrag.path().filename().string()), 2) << "offen geblieben: " << eintrag.path();
  }
  ::kill(pid, SIGKILL);
  fs::remove_all(ordner);
}

TEST(Losgeloest, FehlendesProgrammGibtGrund) {
  const auto fehler = losgeloest_starten({"/gibt/es/nicht/xdg-open"});
  ASSERT_TRUE(fehler.has_value());
  EXPECT_NE(fehler->find("xdg-open"), std::string::npos);
  const auto nicht_ausfuehrbar = losgeloest_starten({"/etc/hostname"});
  ASSERT_TRUE(nicht_ausfuehrbar.has_value());
  EXPECT_NE(nicht_ausfuehrbar->find("fehlgeschlagen"), std::string::npos);
}

}  // namespace
}  // namespace fieldreel::platform
