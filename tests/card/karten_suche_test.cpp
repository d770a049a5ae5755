/*
 * Builds folder trees in a TempOrdner and checks which of them count as a card, which cards a
 * search returns and in what order, and where karte_finden_antwort takes its search roots from.
 * The search tests plant their cards mostly with aufnahme_anlegen, whose tree ist_karte accepts
 * for its recording alone. The last test changes an environment variable of the whole process and
 * puts it back before checking the answer.
 */
#include "card/karten_suche.hpp"

#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "card/karten_routen.hpp"
#include "kartenbau.hpp"
#include "platform/laufwerke.hpp"

namespace fieldreel::card {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// A folder with the layout of a card: a day folder with one recording.
void aufnahme_anlegen(const test::TempOrdner& temp, const std::string& ordner) {
  temp.schreiben(ordner + "/20240511/VID_20240511_100000.mp4", "x");
}

// Either sign is enough: a .data/match folder, or a day folder of eight digits holding a VID_ file
// that ends in .mp4, in upper or lower case. The false rows each miss one part: 2024051 has seven
// digits, .data lacks match or is a file, and VID_1.mp4 is a folder.
TEST(IstKarte, SpieleOrdnerOderTagMitAufnahme) {
  test::TempOrdner temp;
  temp.ordner("mit_spielen/.data/match");
  aufnahme_anlegen(temp, "mit_tag");
  temp.schreiben("mit_klein/20240511/vid_1.MP4", "x");
  temp.schreiben("nur_bilder/20240511/IMG_1.jpg", "x");
  temp.schreiben("falscher_tag/2024051/VID_1.mp4", "x");
  temp.ordner("nur_data/.data");
  temp.schreiben("data_als_datei/.data", "x");
  temp.ordner("aufnahme_als_ordner/20240511/VID_1.mp4");
  struct Fall {
    const char* ordner;
    bool erwartet;
  };
  const std::vector<Fall> faelle = {
      {"mit_spielen", true},  {"mit_tag", true},         {"mit_klein", true},
      {"nur_bilder", false},  {"falscher_tag", false},   {"nur_data", false},
      {"data_als_datei", false}, {"aufnahme_als_ordner", false}, {"fehlt", false},
  };
  for (const Fall& fall : faelle) {
    EXPECT_EQ(ist_karte(temp.pfad() / fall.ordner), fall.erwartet) << fall.ordner;
  }
}

TEST(FindeKarten, WurzelUndErsteEbene) {
  test::TempOrdner temp;
  temp.ordner("lw1/.data/match");
  aufnahme_anlegen(temp, "lw1/Kopie");
  aufnahme_anlegen(temp, "lw1/b_karte");
  aufnahme_anlegen(temp, "lw1/A_Karte");
  aufnahme_anlegen(temp, "lw1/$RECYCLE.BIN");
  aufnahme_anlegen(temp, "lw1/.versteckt");
  temp.schreiben("lw1/urlaub/20240511/IMG_1.jpg", "x");
  aufnahme_anlegen(temp, "lw1/Kopie/tiefer");  // second level: not looked at
  aufnahme_anlegen(temp, "draussen");
  // The link's target would pass as a card, so its absence from the result shows that links are
  // not followed.
  fs::create_directory_symlink(temp.pfad() / "draussen", temp.pfad() / "lw1/verweis");
  aufnahme_anlegen(temp, "lw2/karte");

  const fs::path lw1 = temp.pfad() / "lw1";
  const fs::path lw2 = temp.pfad() / "lw2";
  // Roots keep the order given, and a root that is a card comes before its subfolders. Those are
  // sorted without regard to case: by bytes, Kopie would come before b_karte.
  const std::vector<std::string> erwartet = {lw1.string(), (lw1 / "A_Karte").string(), (lw1 / "b_karte").string(),
                                             (lw1 / "Kopie").string(), (lw2 / "karte").string()};
  EXPECT_EQ(finde_karten({lw1, temp.pfad() / "fehlt", lw2}), erwartet);
}

TEST(FindeKarten, HoechstensZwanzig) {
  test::TempOrdner temp;
  // Starting at 100 gives all names the same length, so sorting as text matches counting. The
  // twentieth of the 25 is then karte119, even with the root passed twice.
  for (int i = 0; i < 25; ++i) aufnahme_anlegen(temp, "lw/karte" + std::to_string(100 + i));
  const auto gefunden = finde_karten({temp.pfad() / "lw", temp.pfad() / "lw"});
  ASSERT_EQ(gefunden.size(), KARTEN_MAX);
  EXPECT_EQ(gefunden.front(), (temp.pfad() / "lw/karte100").string());
  EXPECT_EQ(gefunden.back(), (temp.pfad() / "lw/karte119").string());
}

TEST(KarteFindenRoute, EinstellungUndUmgebungNennenSuchwurzeln) {
  test::TempOrdner temp;
  aufnahme_anlegen(temp, "aus_einstellung/karte");
  aufnahme_anlegen(temp, "aus_umgebung");
  // The relative path and the number are unusable entries; they must not spoil the valid one
  // beside them.
  temp.schreiben("einstellungen.json",
                 json{{KARTEN_WURZELN_EINSTELLUNG, {(temp.pfad() / "aus_einstellung").string(), "relativ", 3}}}.dump());
  Einstellungen einstellungen(temp.pfad() / "einstellungen.json");

  const char* alt = std::getenv(platform::KARTEN_WURZELN_VARIABLE);
  // Copied before setenv, which may invalidate the memory that getenv pointed to. Afterwards alt
  // is only compared with nullptr.
  const std::string alt_wert = alt != nullptr ? alt : "";
  setenv(platform::KARTEN_WURZELN_VARIABLE, (temp.pfad() / "aus_umgebung").c_str(), 1);
  // Taken while the variable is set. The old state returns before the first ASSERT, which would
  // leave the function early on failure.
  const HandlerAntwort antwort = karte_finden_antwort(einstellungen);
  if (alt != nullptr) {
    setenv(platform::KARTEN_WURZELN_VARIABLE, alt_wert.c_str(), 1);
  } else {
    unsetenv(platform::KARTEN_WURZELN_VARIABLE);
  }

  EXPECT_EQ(antwort.status, 200);
  ASSERT_EQ(antwort.koerper.size(), 1U);
  const json& wurzeln = antwort.koerper.at("wurzeln");
  ASSERT_GE(wurzeln.size(), 2U);  // mounted volumes of this computer may follow
  EXPECT_EQ(wurzeln[0], (temp.pfad() / "aus_einstellung/karte").string());
  EXPECT_EQ(wurzeln[1], (temp.pfad() / "aus_umgebung").string());
}

}  // namespace
}  // namespace fieldreel::card
