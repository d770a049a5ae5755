#include "shell/profil.hpp"

#include <fstream>

#include <gtest/gtest.h>

#include "common/orte.hpp"

namespace fieldreel::shell {
namespace {

namespace fs = std::filesystem;

class ProfilTest : public testing::Test {
 protected:
  void SetUp() override {
    wurzel_ = fs::path(testing::TempDir()) /
              ("profil_" + std::to_string(::getpid()) + "_" +
               testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(wurzel_);
    fs::create_directories(wurzel_ / "programm");
    fs::create_directories(wurzel_ / "home");
  }
  void TearDown() override { fs::remove_all(wurzel_); }
  fs::path wurzel_;
};

TEST_F(ProfilTest, LegtDenOrdnerImDatenstammAn) {
  Orte orte(wurzel_ / "programm", wurzel_ / "home", Bauart::entwicklung);
  const auto profil = profil_einrichten(orte);
  const fs::path erwartet = wurzel_ / "home" / "Documents" / "Fieldreel" / "Programmdaten" / "Profil";
  ASSERT_TRUE(profil.has_value());
  EXPECT_EQ(*profil, erwartet);
  EXPECT_TRUE(fs::is_directory(erwartet));
  // The write probe leaves nothing behind.
  EXPECT_TRUE(fs::is_empty(erwartet));
}

TEST_F(ProfilTest, NichtAnlegbarGibtKeinenOrdner) {
  fs::create_directories(wurzel_ / "home" / "Documents" / "Fieldreel");
  std::ofstream(wurzel_ / "home" / "Documents" / "Fieldreel" / "Programmdaten") << "keine Ordner";
  Orte orte(wurzel_ / "programm", wurzel_ / "home", Bauart::entwicklung);
  EXPECT_FALSE(profil_einrichten(orte).has_value());
}

}  // namespace
}  // namespace fieldreel::shell
