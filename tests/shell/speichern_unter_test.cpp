#include "shell/speichern_unter.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <sstream>

#include <gtest/gtest.h>

namespace fieldreel::shell {
namespace {

namespace fs = std::filesystem;

std::string lesen(const fs::path& pfad) {
  std::ifstream datei(pfad, std::ios::binary);
  std::ostringstream inhalt;
  inhalt << datei.rdbuf();
  return inhalt.str();
}

void schreiben(const fs::path& pfad, const std::string& inhalt) { std::ofstream(pfad, std::ios::binary) << inhalt; }

// Names of temporary files a copy left in `ordner`.
std::vector<std::string> reste(const fs::path& ordner) {
  std::vector<std::string> gefunden;
  for (const auto& eintrag : fs::directory_iterator(ordner)) {
    if (eintrag.path().filename().string().find(".teil-") != std::string::npos) {
      gefunden.push_back(eintrag.path().filename().string());
    }
  }
  return gefunden;
}

class SpeichernUnter : public testing::Test {
 protected:
  void SetUp() override {
    wurzel_ = fs::path(testing::TempDir()) / ("speichern_unter_" + std::to_string(::getpid()));
    fs::remove_all(wurzel_);
    highlights_ = wurzel_ / "Highlights";
    ziel_ordner_ = wurzel_ / "Ziel";
    fs::create_directories(highlights_);
    fs::create_directories(ziel_ordner_);
    // Larger than one copy block, with every byte value, so a short or shifted copy shows.
    for (int i = 0; i < (3 << 19) + 17; ++i) inhalt_.push_back(static_cast<char>(i * 7 % 256));
    quelle_ = highlights_ / "Spiel.mp4";
    schreiben(quelle_, inhalt_);
  }
  void TearDown() override { fs::remove_all(wurzel_); }

  fs::path wurzel_, highlights_, ziel_ordner_, quelle_;
  std::string inhalt_;
};

TEST_F(SpeichernUnter, KopiertJedesByteOhneResteUndLesbarFuerAlle) {
  const fs::path ziel = ziel_ordner_ / "Für die Eltern.mp4";
  highlight_kopieren(quelle_, ziel);
  EXPECT_EQ(lesen(ziel), inhalt_);
  EXPECT_EQ(lesen(quelle_), inhalt_);
  EXPECT_TRUE(reste(ziel_ordner_).empty());
  struct stat info{};
  ASSERT_EQ(::stat(ziel.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0644u);
}

TEST_F(SpeichernUnter, ErsetztEineAndereDateiGanz) {
  const fs::path ziel = ziel_ordner_ / "alt.mp4";
  schreiben(ziel, std::string(5 << 20, 'x'));
  highlight_kopieren(quelle_, ziel);
  EXPECT_EQ(lesen(ziel), inhalt_);
}

// Each refused copy: its German sentence, the source untouched, no temporary
// file left, and whatever lay at the target still there.
TEST_F(SpeichernUnter, VerweigerteKopien) {
  struct Fall {
    const char* warum;
    std::function<fs::path()> vorbereiten;  // gives the target
    fs::path quelle;
    const char* text;
  };
  const fs::path draussen = wurzel_ / "geheim.txt";
  schreiben(draussen, "geheim");
  const fs::path verweis = highlights_ / "Verweis.mp4";
  fs::create_symlink(draussen, verweis);
  const Fall faelle[] = {
      {"das Original selbst", [this] { return quelle_; }, quelle_,
       "Die Kopie kann das Original nicht ersetzen. Bitte einen anderen Ort oder Namen wählen."},
      {"ein Verweis auf das Original",
       [this] {
         fs::create_symlink(quelle_, ziel_ordner_ / "verweis.mp4");
         return ziel_ordner_ / "verweis.mp4";
       },
       quelle_, "Die Kopie kann das Original nicht ersetzen. Bitte einen anderen Ort oder Namen wählen."},
      {"ein harter Verweis auf das Original",
       [this] {
         fs::create_hard_link(quelle_, ziel_ordner_ / "hart.mp4");
         return ziel_ordner_ / "hart.mp4";
       },
       quelle_, "Die Kopie kann das Original nicht ersetzen. Bitte einen anderen Ort oder Namen wählen."},
      {"ein Ordner als Ziel",
       [this] {
         fs::create_directories(ziel_ordner_ / "Ordner.mp4");
         return ziel_ordner_ / "Ordner.mp4";
       },
       quelle_, "Dort liegt ein Ordner. Bitte einen Dateinamen wählen."},
      {"ein Zielordner, den es nicht gibt", [this] { return ziel_ordner_ / "fehlt" / "x.mp4"; },
       quelle_, "Den gewählten Ordner gibt es nicht mehr. Bitte einen anderen Ort wählen."},
      {"eine Quelle, die es nicht gibt", [this] { return ziel_ordner_ / "x.mp4"; },
       highlights_ / "fehlt.mp4", "Das Highlight-Video wurde nicht gefunden."},
      {"eine Quelle, die aus dem Ordner verweist", [this] { return ziel_ordner_ / "x.mp4"; },
       verweis, "Das Highlight-Video ist keine gewöhnliche Datei."},
      {"ein Ordner als Quelle", [this] { return ziel_ordner_ / "x.mp4"; }, highlights_,
       "Das Highlight-Video ist keine gewöhnliche Datei."},
  };
  for (const auto& fall : faelle) {
    const fs::path ziel = fall.vorbereiten();
    const bool war_da = fs::exists(fs::symlink_status(ziel));
    try {
      highlight_kopieren(fall.quelle, ziel);
      ADD_FAILURE() << fall.warum << ": kopiert";
    } catch (const KopieFehler& fehler) {
      EXPECT_STREQ(fehler.what(), fall.text) << fall.warum;
    }
    EXPECT_EQ(lesen(quelle_), inhalt_) << fall.warum;
    EXPECT_EQ(fs::exists(fs::symlink_status(ziel)), war_da) << fall.warum;
    EXPECT_TRUE(reste(ziel_ordner_).empty()) << fall.warum;
    EXPECT_TRUE(reste(highlights_).empty()) << fall.warum;
  }
  EXPECT_EQ(lesen(draussen), "geheim");
  EXPECT_FALSE(fs::exists(ziel_ordner_ / "x.mp4"));
}

TEST_F(SpeichernUnter, PruefungVorDemDialog) {
  EXPECT_NO_THROW(highlight_pruefen(quelle_));
  fs::create_symlink(quelle_, highlights_ / "Verweis.mp4");
  EXPECT_THROW(highlight_pruefen(highlights_ / "Verweis.mp4"), KopieFehler);
  EXPECT_THROW(highlight_pruefen(highlights_ / "fehlt.mp4"), KopieFehler);
}

// Of what the page sends only the last component names the video, in the
// highlights folder or its Export folder.
TEST(HighlightOrt, NurDerLetzteBestandteil) {
  struct Fall {
    const char* name;
    const char* pfad;     // below /h
    const char* adresse;  // below the server root
  };
  const Fall faelle[] = {
      {"Highlights/x.mp4", "/h/x.mp4", "Highlights/x.mp4"},
      {"Highlights/../../x.mp4", "/h/x.mp4", "Highlights/x.mp4"},
      {"Highlights/Export/y.mp4", "/h/Export/y.mp4", "Highlights/Export/y.mp4"},
      {"Highlights/Export/../../../y.mp4", "/h/Export/y.mp4", "Highlights/Export/y.mp4"},
      {"Videos/z.mp4", "/h/z.mp4", "Highlights/z.mp4"},
      {"/etc/passwd", "/h/passwd", "Highlights/passwd"},
      {"..\\..\\w.mp4", "/h/w.mp4", "Highlights/w.mp4"},
      {"Highlights/", "", ""},
      {"Highlights/..", "", ""},
      {"", "", ""},
  };
  for (const auto& fall : faelle) {
    EXPECT_EQ(highlight_pfad("/h", fall.name), fs::path(fall.pfad)) << fall.name;
    EXPECT_EQ(highlight_adresse(fall.name), fall.adresse) << fall.name;
  }
}

}  // namespace
}  // namespace fieldreel::shell
