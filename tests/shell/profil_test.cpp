/*
 * Checks the set-up of the browser profile folder below the data root and the one-time copy of
 * older WebKitGTK data into it. ProfilTest gives each test a fresh root with a program and a home
 * folder; ProfilUmzug adds a populated old location. The tests then run profil_einrichten, or the
 * copy step profil_kopieren alone, and compare the resulting trees. Failures are injected through
 * the copy function passed as the last argument.
 */
#include "shell/profil.hpp"

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <vector>

#include <gtest/gtest.h>

#include "common/orte.hpp"

namespace fieldreel::shell {
namespace {

namespace fs = std::filesystem;

class ProfilTest : public testing::Test {
 protected:
  void SetUp() override {
    // Process id and test name together keep tests apart, whether they share a process or run in
    // parallel.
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
  // The old location "alt" was never created, so there is nothing to copy and Daten must end up
  // empty.
  const auto profil = profil_einrichten(orte, wurzel_ / "alt");
  const fs::path erwartet = wurzel_ / "home" / "Documents" / "Fieldreel" / "Programmdaten" / "Profil";
  ASSERT_TRUE(profil.has_value());
  EXPECT_EQ(*profil, erwartet);
  EXPECT_TRUE(fs::is_directory(erwartet));
  // The write probes leave nothing behind; the two folders WebKit gets are there.
  std::vector<std::string> namen;
  for (const auto& eintrag : fs::directory_iterator(erwartet)) namen.push_back(eintrag.path().filename().string());
  // Directory iteration has no defined order, so the names are sorted before the comparison.
  std::sort(namen.begin(), namen.end());
  EXPECT_EQ(namen, (std::vector<std::string>{"Daten", "Zwischenspeicher"}));
  EXPECT_TRUE(fs::is_empty(erwartet / "Daten"));
  EXPECT_TRUE(fs::is_empty(erwartet / "Zwischenspeicher"));
}

TEST_F(ProfilTest, NichtAnlegbarGibtKeinenOrdner) {
  fs::create_directories(wurzel_ / "home" / "Documents" / "Fieldreel");
  // A plain file where the folder Programmdaten belongs makes creating anything below it fail,
  // even for root.
  std::ofstream(wurzel_ / "home" / "Documents" / "Fieldreel" / "Programmdaten") << "keine Ordner";
  Orte orte(wurzel_ / "programm", wurzel_ / "home", Bauart::entwicklung);
  EXPECT_FALSE(profil_einrichten(orte, wurzel_ / "alt").has_value());
}

// Every regular file below `ordner` with its bytes, by relative path.
std::map<std::string, std::string> inhalte(const fs::path& ordner) {
  std::map<std::string, std::string> ergebnis;
  // The iterator does not descend into linked directories by default, and a link to a directory is
  // no regular file. The link to /etc therefore adds nothing to the map.
  for (const auto& eintrag : fs::recursive_directory_iterator(ordner)) {
    if (!eintrag.is_regular_file()) continue;
    std::ifstream ein(eintrag.path(), std::ios::binary);
    std::stringstream bytes;
    bytes << ein.rdbuf();
    ergebnis[fs::relative(eintrag.path(), ordner).generic_string()] = bytes.str();
  }
  return ergebnis;
}

// The data WebKitGTK kept in its default location, as an earlier version left it.
class ProfilUmzug : public ProfilTest {
 protected:
  void SetUp() override {
    // The base set-up must come first: it sets wurzel_, from which alt_ is built, and clears that
    // folder.
    ProfilTest::SetUp();
    alt_ = wurzel_ / "home" / ".local" / "share" / "fieldreel";
    schreiben(alt_ / "localstorage" / "http_127.0.0.1_8000.localstorage", "marken");
    schreiben(alt_ / "localstorage" / "http_127.0.0.1_8000.localstorage-wal", "letzte marken");
    schreiben(alt_ / "databases" / "indexeddb" / "v1" / "szenen.sqlite3", "szenen");
    schreiben(alt_ / "storage" / "salt", "salz");
    schreiben(alt_ / "cookies.sqlite", "kekse");
    schreiben(alt_ / "verlauf" / "history.db", "verlauf");
    schreiben(alt_ / "Cache" / "alt.bin", "zwischenspeicher");
    fs::create_directories(alt_ / "leer");
    fs::create_symlink("/etc", alt_ / "verweis");
    // This cache lies outside alt_, so Zwischenspeicher must still be empty after the move.
    schreiben(wurzel_ / "home" / ".cache" / "fieldreel" / "WebKitCache" / "x", "cache");
  }
  void schreiben(const fs::path& pfad, const std::string& text) {
    fs::create_directories(pfad.parent_path());
    std::ofstream(pfad, std::ios::binary) << text;
  }
  fs::path profil() const { return wurzel_ / "home" / "Documents" / "Fieldreel" / "Programmdaten" / "Profil"; }

  fs::path alt_;
};

TEST_F(ProfilUmzug, KopiertDieAltenDatenEinmalUndLaesstSieUnveraendert) {
  const auto vorher = inhalte(alt_);
  Orte orte(wurzel_ / "programm", wurzel_ / "home", Bauart::entwicklung);
  ASSERT_EQ(profil_einrichten(orte, alt_), profil());

  auto erwartet = vorher;
  erwartet.erase("Cache/alt.bin");
  EXPECT_EQ(inhalte(profil() / "Daten"), erwartet);
  EXPECT_TRUE(fs::is_directory(profil() / "Daten" / "leer"));
  // symlink_status looks at the link itself, so a copied link would be noticed even if its target
  // were missing.
  EXPECT_FALSE(fs::exists(fs::symlink_status(profil() / "Daten" / "verweis")));
  EXPECT_FALSE(fs::exists(profil() / "Daten.umzug"));
  EXPECT_TRUE(fs::is_empty(profil() / "Zwischenspeicher"));
  EXPECT_EQ(inhalte(alt_), vorher);
  EXPECT_TRUE(fs::is_symlink(alt_ / "verweis"));

  // The second start finds Daten and copies nothing.
  schreiben(alt_ / "storage" / "neu", "nach dem Umzug");
  ASSERT_EQ(profil_einrichten(orte, alt_), profil());
  EXPECT_FALSE(fs::exists(profil() / "Daten" / "storage" / "neu"));
}

// Wraps datei_kopieren and throws for one file name, compared without its folder; all other files
// are really copied.
Dateikopie scheitert_bei(const std::string& name) {
  return [name](const fs::path& von, const fs::path& nach) {
    if (von.filename() == name) throw std::runtime_error("gesperrt");
    datei_kopieren(von, nach);
  };
}

TEST_F(ProfilUmzug, FehlerBeiEinerWichtigenDateiBleibtBeimAltenOrt) {
  Orte orte(wurzel_ / "programm", wurzel_ / "home", Bauart::entwicklung);
  EXPECT_FALSE(profil_einrichten(orte, alt_, scheitert_bei("http_127.0.0.1_8000.localstorage-wal")).has_value());
  // A partial Daten left here would count as finished at the next start, which copies nothing once
  // Daten exists, and the missing file would be lost to the new profile.
  EXPECT_FALSE(fs::exists(profil() / "Daten"));
  EXPECT_FALSE(fs::exists(profil() / "Daten.umzug"));
  // The next start tries again.
  EXPECT_EQ(profil_einrichten(orte, alt_), profil());
  EXPECT_TRUE(fs::exists(profil() / "Daten" / "localstorage" / "http_127.0.0.1_8000.localstorage-wal"));
}

TEST_F(ProfilUmzug, FehlerAnderswoWirdAufgezaehltUndDerUmzugGelingt) {
  const auto ergebnis = profil_kopieren(alt_, wurzel_ / "ziel", scheitert_bei("history.db"));
  EXPECT_EQ(ergebnis.unwichtige_fehler, (std::vector<std::string>{"verlauf/history.db"}));
  // The old location holds seven regular files: without Cache/alt.bin and the failing history.db,
  // five are copied.
  EXPECT_EQ(ergebnis.dateien, 5u);
  EXPECT_EQ(ergebnis.ausgelassen, 2u) << "Cache und der Verweis";
  // The same kind of failure on cookies.sqlite is not merely listed but aborts the copy.
  EXPECT_THROW(profil_kopieren(alt_, wurzel_ / "ziel2", scheitert_bei("cookies.sqlite")), ProfilFehler);
  Orte orte(wurzel_ / "programm", wurzel_ / "home", Bauart::entwicklung);
  EXPECT_EQ(profil_einrichten(orte, alt_, scheitert_bei("history.db")), profil());
}

// A Daten WebKit could not write (here a file in its place, as root ignores
// permissions) keeps the window on the old location.
TEST_F(ProfilUmzug, UnbeschreibbareDatenBleibenBeimAltenOrt) {
  fs::create_directories(profil());
  schreiben(profil() / "Daten", "kein Ordner");
  Orte orte(wurzel_ / "programm", wurzel_ / "home", Bauart::entwicklung);
  EXPECT_FALSE(profil_einrichten(orte, alt_).has_value());
}

}  // namespace
}  // namespace fieldreel::shell
