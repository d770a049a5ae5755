// Hostile companion files on a camera card: nested too deep or too large, each
// becomes a hint naming the file, and the rest of the card is read as before.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "card/xbotgo_karte.hpp"
#include "common/json_lesen.hpp"
#include "kartenbau.hpp"

namespace fieldreel::card {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

std::string verschachtelt(std::size_t tiefe) { return std::string(tiefe, '[') + std::string(tiefe, ']'); }

TEST(KartenGrenzen, FeindlicheBegleitdateienWerdenHinweise) {
  const std::string gutes_spiel = test::match_json("m1", "Heimspiel", "2024-05-11 10:00:00", json::array());
  struct Fall {
    const char* wozu;
    std::string datei;  // relative to the card
    std::string inhalt;
    std::uintmax_t groesse_bytes;  // 0: as written; else padded with NUL bytes to this size
    std::string hinweis;
  };
  const std::string tief = "{\"MatchId\":\"x\",\"Egal\":" + verschachtelt(100000) + "}";
  const std::vector<Fall> faelle = {
      {"100000 Ebenen unter einem unbekannten Schlüssel", ".data/match/tief.match", tief, 0,
       "match_unlesbar:tief.match"},
      {"eine Ebene über der Grenze", ".data/match/knapp.match", verschachtelt(JSON_TIEFE_GRENZE + 1), 0,
       "match_unlesbar:knapp.match"},
      {"ein gültiges Spiel, mit NUL auf mehr als 8 MiB aufgefüllt", ".data/match/gross.match", gutes_spiel,
       JSON_DATEI_GRENZE_BYTES + 1, "match_unlesbar:gross.match"},
      {"verschachtelte Aufnahme-Angaben", "20240511/.data/VID_20240511_100000.vdata", verschachtelt(5000), 0,
       "vdata_unlesbar:VID_20240511_100000.vdata"},
  };
  for (const Fall& fall : faelle) {
    test::TempOrdner karte;
    test::TempOrdner videos;
    karte.datei_der_groesse("20240511/VID_20240511_100000.mp4", 1000);
    const fs::path pfad = karte.schreiben(fall.datei, fall.inhalt);
    if (fall.groesse_bytes > 0) fs::resize_file(pfad, fall.groesse_bytes);
    const json ergebnis = karte_lesen(karte.pfad().string(), videos.pfad());
    EXPECT_EQ(ergebnis["hinweise"], json::array({fall.hinweis})) << fall.wozu;
    ASSERT_EQ(ergebnis["einzeln"].size(), 1U) << fall.wozu;
    EXPECT_EQ(ergebnis["einzeln"][0]["dateien"][0]["name"], "VID_20240511_100000.mp4") << fall.wozu;
  }
}

TEST(KartenGrenzen, SpielAnDerGrenzeWirdGelesen) {
  test::TempOrdner karte;
  test::TempOrdner videos;
  // Exactly JSON_TIEFE_GRENZE levels: the object and the rest below it.
  const std::string tief = verschachtelt(JSON_TIEFE_GRENZE - 1);
  std::string text = test::match_json("m1", "Heimspiel", "2024-05-11 10:00:00", json::array());
  text.insert(text.find('{') + 1, "\"Egal\":" + tief + ",");
  const fs::path pfad = karte.schreiben(".data/match/grenze.match", text);
  fs::resize_file(pfad, JSON_DATEI_GRENZE_BYTES);
  const json ergebnis = karte_lesen(karte.pfad().string(), videos.pfad());
  EXPECT_EQ(ergebnis["hinweise"], json::array());
  ASSERT_EQ(ergebnis["spiele"].size(), 1U);
  EXPECT_EQ(ergebnis["spiele"][0]["id"], "m1");
}

}  // namespace
}  // namespace fieldreel::card
