/*
 * Calls karte_lesen_antwort directly with a parsed request body and a video folder, then checks
 * the status and JSON it returns. Unusable bodies must give 400 and nothing but an error text. A
 * readable card folder must give 200 and the recordings found, compared with the video folder.
 */
#include "card/karten_routen.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kartenbau.hpp"

namespace fieldreel::card {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

TEST(KarteLesenRoute, UngueltigeWurzel) {
  test::TempOrdner temp;
  const fs::path datei = temp.schreiben("datei.txt", "x");
  struct Fall {
    json koerper;
    std::string fehler;
  };
  // A body that is no object gets the JSON message, even though it parsed; an object with an
  // unusable wurzel gets the folder message. In the last row the text before the NUL names an
  // existing folder, so a check that stopped at the NUL would wrongly accept it.
  const std::vector<Fall> faelle = {
      {json::array({1, 2}), "Ungültiges JSON."},
      {json("text"), "Ungültiges JSON."},
      {json::object(), "Ordner nicht gefunden."},
      {json{{"wurzel", nullptr}}, "Ordner nicht gefunden."},
      {json{{"wurzel", 5}}, "Ordner nicht gefunden."},
      {json{{"wurzel", ""}}, "Ordner nicht gefunden."},
      {json{{"wurzel", "karte"}}, "Ordner nicht gefunden."},
      {json{{"wurzel", "."}}, "Ordner nicht gefunden."},
      {json{{"wurzel", (temp.pfad() / "fehlt").string()}}, "Ordner nicht gefunden."},
      {json{{"wurzel", datei.string()}}, "Ordner nicht gefunden."},
      {json{{"wurzel", temp.pfad().string() + std::string(1, '\0') + "x"}}, "Ordner nicht gefunden."},
  };
  for (const Fall& fall : faelle) {
    const HandlerAntwort antwort = karte_lesen_antwort(fall.koerper, temp.pfad());
    EXPECT_EQ(antwort.status, 400) << fall.koerper.dump();
    EXPECT_EQ(antwort.koerper, json({{"error", fall.fehler}})) << fall.koerper.dump();
  }
}

TEST(KarteLesenRoute, LiestDieKarteGegenDenVideoOrdner) {
  test::TempOrdner karte;
  test::TempOrdner videos;
  // The names differ while both sizes are 1234567890 bytes, so a comparison by name could not
  // yield the schonDa expected below.
  karte.datei_der_groesse("20240511/VID_20240511_100000.mp4", 1234567890);
  videos.datei_der_groesse("Heimspiel.mp4", 1234567890);
  const HandlerAntwort antwort = karte_lesen_antwort(json{{"wurzel", karte.pfad().string()}}, videos.pfad());
  ASSERT_EQ(antwort.status, 200);
  EXPECT_EQ(antwort.koerper.at("wurzel"), karte.pfad().string());
  const json& datei = antwort.koerper.at("einzeln").at(0).at("dateien").at(0);
  EXPECT_EQ(datei.at("schonDa"), "Heimspiel.mp4");
  EXPECT_EQ(datei.at("groesse"), 1234567890);
}

}  // namespace
}  // namespace fieldreel::card
