// The music part of a render request: sync choice and the normalised library
// music object (the source and its address rule: tests/music/musik_quelle_test.cpp).

#include <gtest/gtest.h>

#include "jobs/musik_angaben.hpp"

namespace fieldreel::jobs {
namespace {

using nlohmann::json;

// Parentheses matter here: braces would choose the initializer-list constructor and give a
// two-character string. 64 is the length of a SHA-256 digest in hex (32 bytes, two digits per
// byte).
const std::string SHA(64, 'a');
const std::string URL = "https://konto.r2.cloudflarestorage.com/musik/t.m4a?X-Amz-Signature=abc";

json gueltige_quelle() { return json{{"url", URL}, {"groesse", 1234}, {"sha256", SHA}}; }

// Null, an empty object and null members all lead to the defaults takt/normal, and keys other than
// the two known ones are dropped from the result. A value outside the allowed words, a different
// case ("Beat"), a wrong type or a non-object gives nullopt rather than a default.
TEST(SyncPruefen, Tabelle) {
  struct Fall {
    json sync;
    std::optional<json> erwartet;
  };
  const std::vector<Fall> faelle{
      {nullptr, json{{"ziel", "takt"}, {"spielraum", "normal"}}},
      {json::object(), json{{"ziel", "takt"}, {"spielraum", "normal"}}},
      {json{{"ziel", "beat"}}, json{{"ziel", "beat"}, {"spielraum", "normal"}}},
      {json{{"ziel", "aus"}, {"spielraum", "weit"}, {"verlaengern_max", 5}, {"x", 1}},
       json{{"ziel", "aus"}, {"spielraum", "weit"}}},
      {json{{"ziel", nullptr}, {"spielraum", nullptr}}, json{{"ziel", "takt"}, {"spielraum", "normal"}}},
      {json{{"ziel", "Beat"}}, std::nullopt},
      {json{{"spielraum", "riesig"}}, std::nullopt},
      {json{{"ziel", 1}}, std::nullopt},
      {json::array(), std::nullopt},
      {json("takt"), std::nullopt},
  };
  // The rows carry no names, so the dumped input identifies the failing one.
  for (const auto& fall : faelle) EXPECT_EQ(sync_pruefen(fall.sync), fall.erwartet) << fall.sync.dump();
}

// A valid request in its least normalised state: the id is in upper case, and ducking, original
// and sync are absent so that their defaults become visible. The tests change copies of it, one
// key at a time where a rejection is expected.
json gueltige_musik() {
  return json{{"trackId", "3B9E2F7A-1C2D-4E5F-8A9B-0C1D2E3F4A5B"},
              {"quelle", gueltige_quelle()},
              {"analyse", {{"format", "fieldreel-musik-analyse"}}},
              {"credit", {{"credit_text", "Musik: Titel von X"}}},
              {"weiteres", {1, 2}}};
}

TEST(MusikAngabenPruefen, Normalisiert) {
  const auto ergebnis = musik_angaben_pruefen(gueltige_musik());
  ASSERT_TRUE(ergebnis.has_value());
  EXPECT_EQ((*ergebnis)["trackId"], "3b9e2f7a-1c2d-4e5f-8a9b-0c1d2e3f4a5b");
  EXPECT_EQ((*ergebnis)["ducking"], "aus");
  EXPECT_EQ((*ergebnis)["original"], "leise");
  EXPECT_EQ((*ergebnis)["sync"], (json{{"ziel", "takt"}, {"spielraum", "normal"}}));
  // Unknown keys survive at the top level of the music object, unlike inside sync, where
  // kuerzen_max is dropped further down.
  EXPECT_EQ((*ergebnis)["weiteres"], json({1, 2}));
  EXPECT_EQ((*ergebnis)["analyse"], gueltige_musik()["analyse"]);

  json stark = gueltige_musik();
  stark["ducking"] = "stark";
  stark["original"] = "aus";
  stark["sync"] = {{"ziel", "beat"}, {"kuerzen_max", 0.5}};
  const auto zweites = musik_angaben_pruefen(stark);
  ASSERT_TRUE(zweites.has_value());
  EXPECT_EQ((*zweites)["ducking"], "stark");
  EXPECT_EQ((*zweites)["original"], "aus");
  EXPECT_EQ((*zweites)["sync"], (json{{"ziel", "beat"}, {"spielraum", "normal"}}));

  json unterdrueckt = gueltige_musik();
  // This replaces the whole credit object, so no credit_text is left: the boolean true alone has
  // to satisfy the credit rule.
  unterdrueckt["credit"] = {{"nennung_unterdrueckt", true}};
  EXPECT_TRUE(musik_angaben_pruefen(unterdrueckt).has_value());
}

TEST(MusikAngabenPruefen, Fehler) {
  struct Fall {
    const char* name;
    const char* schluessel;
    json wert;
  };
  // A null value stands for a missing field. The blank credit mixes spaces with a UTF-8 no-break
  // space (C2 A0), so trimming ASCII blanks alone would let it through; the string "true" must not
  // pass for the boolean.
  const std::vector<Fall> faelle{
      {"EigeneMusik", "quelle", "eigen"},
      {"TrackKeinUuid", "trackId", "abc"},
      {"TrackFehlt", "trackId", nullptr},
      {"QuelleFehlt", "quelle", nullptr},
      {"AnalyseFehlt", "analyse", nullptr},
      {"AnalyseListe", "analyse", json::array()},
      {"CreditFehlt", "credit", nullptr},
      {"CreditLeer", "credit", json{{"credit_text", "  \xC2\xA0 "}}},
      {"CreditUnterdruecktText", "credit", json{{"nennung_unterdrueckt", "true"}}},
      {"DuckingGross", "ducking", "Leicht"},
      {"DuckingZahl", "ducking", 1},
      {"OriginalUnbekannt", "original", "laut"},
      {"SyncKaputt", "sync", json{{"ziel", "takt"}, {"spielraum", "eng"}}},
  };
  for (const auto& fall : faelle) {
    json musik = gueltige_musik();
    // One key of an otherwise valid object is overwritten, so a rejection can be put down to that
    // key.
    musik[fall.schluessel] = fall.wert;
    EXPECT_FALSE(musik_angaben_pruefen(musik).has_value()) << fall.name;
  }
  EXPECT_FALSE(musik_angaben_pruefen(json::array()).has_value());
  EXPECT_EQ(musik_ungueltig().status, 400);
  EXPECT_EQ(musik_ungueltig().koerper,
            (json{{"error", "Die Musik-Angaben sind unvollständig."}, {"fehlerCode", "musik_ungueltig"}}));
}

}  // namespace
}  // namespace fieldreel::jobs
