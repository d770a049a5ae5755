// The two meanings of "a text or null", the switch that only an exact false
// turns off, and the error answer whose code is written only when given.
#include <gtest/gtest.h>

#include "common/antwort.hpp"
#include "common/json_zugriff.hpp"

namespace fieldreel {
namespace {

using nlohmann::json;

TEST(JsonZugriff, TextOderNullInZweiBedeutungen) {
  // Each row gives one document and what both readers must answer for its member "k". They part
  // only at the empty text.
  struct Fall {
    const char* objekt;
    json text;             // text_oder_null
    // A nullptr in the table becomes a JSON null, so a missing member, a null and a wrong type all
    // look the same to the caller.
    json nicht_leer;       // nicht_leerer_text_oder_null
    const char* grund;
  };
  const Fall faelle[] = {
      {R"({"k": "a"})", "a", "a", "a text passes both"},
      {R"({"k": ""})", "", nullptr, "the empty text: passed on as written, or not given"},
      {R"({"k": 1})", nullptr, nullptr, "a number is no text"},
      {R"({"k": null})", nullptr, nullptr, "null stays null"},
      {R"({})", nullptr, nullptr, "missing member"},
      {R"(["k"])", nullptr, nullptr, "not an object"},
  };
  for (const Fall& fall : faelle) {
    const json objekt = json::parse(fall.objekt);
    EXPECT_EQ(text_oder_null(objekt, "k"), fall.text) << fall.grund;
    EXPECT_EQ(nicht_leerer_text_oder_null(objekt, "k"), fall.nicht_leer) << fall.grund;
  }
}

TEST(JsonZugriff, SchalterNurMitGenauFalschAus) {
  // No conversion takes place: 0 and the text "false" leave the switch on. The last row is a bare
  // false, which has no member "s" and so counts as on too.
  const std::pair<const char*, bool> faelle[] = {
      {R"({"s": false})", false}, {R"({"s": true})", true}, {R"({"s": 0})", true},   {R"({"s": "false"})", true},
      {R"({"s": null})", true},   {R"({})", true},          {R"(false)", true},
  };
  for (const auto& [objekt, an] : faelle) EXPECT_EQ(schalter_an(json::parse(objekt), "s"), an) << objekt;
}

TEST(HandlerFehler, CodeNurWennGegeben) {
  EXPECT_EQ(handler_fehler(404, "weg").koerper, json({{"error", "weg"}}));
  EXPECT_EQ(handler_fehler(400, "x", "c").koerper, json({{"error", "x"}, {"fehlerCode", "c"}}));
  // An empty code is still a given code. Leaving the argument out is what drops fehlerCode, not an
  // empty value.
  EXPECT_EQ(handler_fehler(400, "x", "").koerper, json({{"error", "x"}, {"fehlerCode", ""}}));
  EXPECT_EQ(handler_fehler(413, "x", "c").status, 413);
}

}  // namespace
}  // namespace fieldreel
