/*
 * Creates a throw-away packaged installation for each test and removes it afterwards. The program
 * and home folders must exist before Orte is built on them; the path helpers in the header then go
 * through that object. The static file helpers work on whatever path they get and report problems
 * as test failures.
 */
#include "bibliothek_umgebung.hpp"

#include <fstream>
#include <random>
#include <sstream>

#include "platform/datei.hpp"

namespace fieldreel::test {

void BibliothekUmgebung::SetUp() {
  std::random_device zufall;
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  // The random number keeps parallel or repeated runs of the same test out of each other's folder.
  wurzel_ = fs::temp_directory_path() /
            ("fieldreel_bibliothek_" + std::string(info->name()) + "_" + std::to_string(zufall()));
  fs::create_directories(wurzel_ / "programm");
  fs::create_directories(wurzel_ / "home");
  orte_ = std::make_unique<Orte>(wurzel_ / "programm", wurzel_ / "home", Bauart::gepackt);
}

void BibliothekUmgebung::TearDown() {
  // With an error code, a folder that cannot be removed neither throws nor fails the test.
  std::error_code fehler;
  fs::remove_all(wurzel_, fehler);
}

fs::path BibliothekUmgebung::lege_an(const fs::path& pfad, const std::string& inhalt) {
  // A stream does not create missing parent folders; the check below then fails.
  std::ofstream datei(pfad, std::ios::binary);
  datei << inhalt;
  EXPECT_TRUE(datei.good()) << pfad;
  return pfad;
}

std::set<std::string> BibliothekUmgebung::inhalt(const fs::path& ordner) {
  std::set<std::string> namen;
  for (const auto& eintrag : fs::directory_iterator(ordner)) namen.insert(eintrag.path().filename().string());
  return namen;
}

std::string BibliothekUmgebung::lies(const fs::path& pfad) {
  std::ifstream datei(pfad, std::ios::binary);
  std::ostringstream text;
  text << datei.rdbuf();
  return text.str();
}

void BibliothekUmgebung::altere(const fs::path& pfad, std::chrono::seconds alter) {
  const auto zeitpunkt = std::chrono::system_clock::now() - alter;
  // Access time is set along with modification time. The call yields an error value, so false
  // means success.
  ASSERT_FALSE(platform::setze_dateizeiten(pfad, platform::Dateizeiten{zeitpunkt, zeitpunkt})) << pfad;
}

}  // namespace fieldreel::test
