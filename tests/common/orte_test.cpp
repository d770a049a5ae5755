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
    fs::create_directories(wurzel_ / "programm");
    fs::create_directories(wurzel_ / "home");
  }
  void TearDown() override { fs::remove_all(wurzel_); }

  void schreiben(const std::string& name, const std::string& inhalt) {
    std::ofstream(wurzel_ / "programm" / name, std::ios::binary) << inhalt;
  }

  Orte orte(Bauart bauart) { return Orte(wurzel_ / "programm", wurzel_ / "home", bauart); }

  fs::path wurzel_;
};

TEST_F(OrteTest, VersionIsTrimmedAndDefaultsToZero) {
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
  fs::remove_all(wurzel / "Highlights");
  EXPECT_TRUE(fs::is_directory(o.get_highlights_dir()));
  EXPECT_EQ(o.settings_path(), wurzel / "einstellungen.json");

  EXPECT_EQ(o.get_fotos_dir(Anlegen::nein), wurzel / "Fotos");
  EXPECT_FALSE(fs::exists(wurzel / "Fotos"));
  EXPECT_TRUE(fs::is_directory(o.get_fotos_dir()));
}

TEST_F(OrteTest, DevelopmentDataStaysOutOfTheProgramFolder) {
  auto o = orte(Bauart::entwicklung);
  // Without its own Videos folder a development run uses the packaged one.
  EXPECT_EQ(o.get_videos_dir(), wurzel_ / "home" / "Documents" / "Fieldreel" / "Videos");
  const fs::path daten = wurzel_ / "entwicklungsdaten";
  fs::create_directories(daten / "Videos");
  EXPECT_EQ(o.get_videos_dir(), daten / "Videos");
  EXPECT_EQ(o.settings_path(), daten / "einstellungen.json");
  for (const fs::path& ordner : {o.get_highlights_dir(), o.get_sicherung_dir(), o.get_vordrucke_dir()}) {
    auto [ende, _] = std::mismatch(o.get_base_path().begin(), o.get_base_path().end(), ordner.begin());
    EXPECT_NE(ende, o.get_base_path().end()) << ordner << " liegt im Programmordner";
  }
  // Profile and log keep their packaged places.
  EXPECT_EQ(o.profil_ordner(), wurzel_ / "home" / "Documents" / "Fieldreel" / "Programmdaten" / "Profil");
  EXPECT_EQ(o.protokoll_ordner(), wurzel_ / "home" / ".local" / "state" / "Fieldreel");
}

TEST_F(OrteTest, StoreChannelKeepsTheLogInTheDataRoot) {
  schreiben("version.txt", "1.0");
  schreiben("build_info.json", R"({"version": "1.0", "kanal": "store"})");
  auto o = orte(Bauart::gepackt);
  EXPECT_TRUE(o.ist_store());
  EXPECT_EQ(o.protokoll_ordner(), wurzel_ / "home" / "Documents" / "Fieldreel" / "Programmdaten" / "Protokoll");
}

}  // namespace
}  // namespace fieldreel
