/*
 * Checks the trash functions from the plain ones up: path encoding, numbered names and the text of
 * a description need no file, while the PapierkorbOrdner tests move real files in a temporary
 * folder. A trashed file has two parts that share a name, the file under files/ and its .trashinfo
 * under info/, and the tests check that they stay paired. in_papierkorb returns an error code, so
 * ASSERT_FALSE on it means that the move succeeded.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/papierkorb.hpp"
#include "test_ordner.hpp"

namespace fieldreel::test {
namespace {

namespace fs = std::filesystem;

struct KodierFall {
  const char* pfad;
  const char* kodiert;
  const char* grund;
};

TEST(Papierkorb, PfadWirdProzentKodiert) {
  const KodierFall faelle[] = {
      {"/home/a/Spiel.mp4", "/home/a/Spiel.mp4", "letters, digits, dot and slash stay"},
      {"/v/Spiel Köln 1%.mp4", "/v/Spiel%20K%C3%B6ln%201%25.mp4", "blank, UTF-8 bytes and the percent sign"},
      {"/v/a-b_c~d.mkv", "/v/a-b_c~d.mkv", "the other unreserved characters stay"},
      {"/v/a\nb=c.mp4", "/v/a%0Ab%3Dc.mp4", "a line break or '=' would break the key=value file"},
      {"/v/#?&+;.mp4", "/v/%23%3F%26%2B%3B.mp4", "URL delimiters"},
      {"/v/\xff.mp4", "/v/%FF.mp4", "a byte that is no UTF-8 passes as its value"},
  };
  // A byte that may not stand as it is becomes % and two capital hex digits: ö is C3 B6 in UTF-8
  // and so gives %C3%B6.
  for (const KodierFall& fall : faelle) {
    EXPECT_EQ(platform::papierkorb_pfad_kodiert(fall.pfad), fall.kodiert) << fall.grund;
  }
}

struct NamenFall {
  const char* name;
  int nummer;
  const char* ergebnis;
  const char* grund;
};

TEST(Papierkorb, BesetzteNamenBekommenEineNummerVorDerEndung) {
  const NamenFall faelle[] = {
      {"Spiel.mp4", 1, "Spiel.mp4", "the first try keeps the name"},
      {"Spiel.mp4", 2, "Spiel.2.mp4", "the number goes before the extension"},
      {"Spiel Köln 1%.mp4", 3, "Spiel Köln 1%.3.mp4", "any characters of the stem stay"},
      {"Clip.mp4.musik.json", 2, "Clip.mp4.musik.2.json", "only the last extension counts"},
      {"Notiz", 2, "Notiz.2", "a name without extension"},
      {".profil", 2, ".profil.2", "a leading dot is no extension"},
  };
  // nummer counts the tries from 1, and 1 adds nothing, so the lowest number seen in a name is 2.
  for (const NamenFall& fall : faelle) {
    EXPECT_EQ(platform::papierkorb_name(fall.name, fall.nummer), fall.ergebnis) << fall.grund;
  }
}

TEST(Papierkorb, BeschreibungNenntPfadUndOrtszeit) {
  // Local time two hours east of UTC; the fraction of the second is cut, not rounded.
  ::setenv("TZ", "UTC-2", 1);
  ::tzset();
  using namespace std::chrono;
  // In a POSIX TZ string the sign is turned round, so UTC-2 lies two hours ahead: 10:00:00.7 UTC
  // becomes 12:00:00.
  const auto zeitpunkt = sys_days{year{2026} / 3 / 1} + hours(10) + milliseconds(700);
  EXPECT_EQ(platform::papierkorb_info("/v/a b.mp4", zeitpunkt),
            "[Trash Info]\nPath=/v/a%20b.mp4\nDeletionDate=2026-03-01T12:00:00\n");
}

class PapierkorbOrdner : public TestOrdner {
 protected:
  void SetUp() override {
    TestOrdner::SetUp();
    // Only Videos is made here; the trash is left out, so that the tests can see it being created.
    fs::create_directories(wurzel_ / "Videos");
  }

  fs::path papierkorb() const { return wurzel_ / "daten" / "Trash"; }
  fs::path lege_an(const std::string& name, const std::string& inhalt) const {
    const fs::path pfad = wurzel_ / "Videos" / name;
    std::ofstream(pfad) << inhalt;
    return pfad;
  }
  // Returns 0 when stat fails, so a missing file does not match the number of an existing one.
  static ino_t inode(const fs::path& pfad) {
    struct stat angaben {};
    return ::stat(pfad.c_str(), &angaben) == 0 ? angaben.st_ino : 0;
  }
  // A file that cannot be opened reads as an empty string, so a comparison with expected text then
  // fails.
  static std::string lies(const fs::path& pfad) {
    std::ifstream ein(pfad);
    return std::string(std::istreambuf_iterator<char>(ein), {});
  }
};

// The trash is created private; the file is moved (same inode), described under
// the same name; a second file of that name gets the next number.
TEST_F(PapierkorbOrdner, VerschiebtUnterFreiemNamen) {
  const fs::path erste = lege_an("Spiel.mp4", "erste");
  // This call comes before the first move, so the folders checked below are its work and not that
  // of in_papierkorb.
  ASSERT_TRUE(platform::papierkorb_verfuegbar(erste, papierkorb()));
  // The empty name stands for the trash folder itself.
  for (const char* ordner : {"", "files", "info"}) {
    EXPECT_EQ(fs::status(papierkorb() / ordner).permissions(), fs::perms::owner_all) << ordner;
  }
  // Read before the move, because the old path is gone afterwards.
  const ino_t erste_inode = inode(erste);
  ASSERT_FALSE(platform::in_papierkorb(erste, papierkorb()));
  EXPECT_FALSE(fs::exists(erste));
  EXPECT_EQ(inode(papierkorb() / "files" / "Spiel.mp4"), erste_inode);
  EXPECT_TRUE(lies(papierkorb() / "info" / "Spiel.mp4.trashinfo")
                  .starts_with("[Trash Info]\nPath=" + platform::papierkorb_pfad_kodiert(erste.string()) +
                               "\nDeletionDate="));

  // The name is free again in Videos but taken in the trash.
  const fs::path zweite = lege_an("Spiel.mp4", "zweite");
  ASSERT_FALSE(platform::in_papierkorb(zweite, papierkorb()));
  EXPECT_EQ(lies(papierkorb() / "files" / "Spiel.mp4"), "erste");
  EXPECT_EQ(lies(papierkorb() / "files" / "Spiel.2.mp4"), "zweite");
  EXPECT_TRUE(fs::exists(papierkorb() / "info" / "Spiel.2.mp4.trashinfo"));
}

// A file in files/ without description (left by another program) is never
// replaced, and its name's reservation is given back.
TEST_F(PapierkorbOrdner, FremdeDateiImPapierkorbBleibt) {
  fs::create_directories(papierkorb() / "files");
  // This file has no .trashinfo, so Spiel.mp4 still looks free under info/ and the clash shows
  // only under files/. The name with number 2 must then be tried.
  std::ofstream(papierkorb() / "files" / "Spiel.mp4") << "fremd";
  ASSERT_FALSE(platform::in_papierkorb(lege_an("Spiel.mp4", "eigen"), papierkorb()));
  EXPECT_EQ(lies(papierkorb() / "files" / "Spiel.mp4"), "fremd");
  EXPECT_EQ(lies(papierkorb() / "files" / "Spiel.2.mp4"), "eigen");
  EXPECT_FALSE(fs::exists(papierkorb() / "info" / "Spiel.mp4.trashinfo"));
}

// A failed move leaves the file where it was and no description behind.
TEST_F(PapierkorbOrdner, FehlschlagLaesstKeineBeschreibung) {
  const fs::path fehlt = wurzel_ / "Videos" / "Fehlt.mp4";
  EXPECT_EQ(platform::in_papierkorb(fehlt, papierkorb()), std::errc::no_such_file_or_directory);
  EXPECT_FALSE(fs::exists(papierkorb() / "info" / "Fehlt.mp4.trashinfo"));
  EXPECT_FALSE(platform::papierkorb_verfuegbar(fehlt, papierkorb()));
}

}  // namespace
}  // namespace fieldreel::test
