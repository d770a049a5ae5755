/*
 * Checks JSON reading in two layers: erster_json_wert on strings held in memory, lade_json on
 * names and files in a TempOrdner. The string tables settle what may surround the first value or
 * sit inside it, and what makes a text unreadable. The file tests settle which names and which
 * kinds of directory entry are turned away. Both functions report a refusal as KartenFehler.
 */
#include "card/karten_json.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kartenbau.hpp"

namespace fieldreel::card {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using namespace std::string_literals;

TEST(ErsterJsonWert, LiestWasDieKameraHinterlaesst) {
  struct Fall {
    const char* wozu;
    std::string text;
    json erwartet;
  };
  const std::string BOM = "\xEF\xBB\xBF";
  // The s suffix keeps the NUL inside a literal. Without it the third text would end at the NUL,
  // as {"a":, and the row would test an incomplete object instead.
  const std::vector<Fall> faelle = {
      {"sauber", R"({"a": 1})", json{{"a", 1}}},
      {"NUL-Auffuellung", "{\"a\": 1}"s + std::string(64, '\0'), json{{"a", 1}}},
      {"NUL mitten im Text", "{\"a\":\0 1}"s, json{{"a", 1}}},
      {"Byte-Order-Marken", BOM + BOM + "  {\"a\": 1}", json{{"a", 1}}},
      {"Rest hinter dem Objekt", R"({"a": 1}}"alter Rest": 2})", json{{"a", 1}}},
      {"Text hinter dem Objekt", "{\"a\": 1}garbage\xFF\xFE", json{{"a", 1}}},
      {"zweiter Wert", R"([1, 2] [3])", json::array({1, 2})},
      {"ungueltiges UTF-8 im Namen", "{\"TeamName\": \"M\xFCnchen\"}", json{{"TeamName", "M\xEF\xBF\xBDnchen"}}},
      {"Leerraum aussen", "\r\n\t {\"a\": true} \n", json{{"a", true}}},
  };
  for (const Fall& fall : faelle) {
    EXPECT_EQ(erster_json_wert(fall.text), fall.erwartet) << fall.wozu;
  }
}

// Rubbish is accepted behind a complete value but not in front of it, so "Muell {...}" and a
// leading 0xFF byte both throw.
TEST(ErsterJsonWert, UnvollstaendigerTextIstUnlesbar) {
  for (const std::string& text : {""s, std::string(16, '\0'), "{\"a\": 1"s, "Muell {\"a\": 1}"s, "\xFF{}"s}) {
    EXPECT_THROW(erster_json_wert(text), KartenFehler) << text;
  }
}

TEST(LadeJson, OeffnetNurDieDreiBegleitdateiArten) {
  test::TempOrdner temp;
  for (const char* name : {"a.match", "b.vdata", "c.mark", "D.MATCH"}) {
    const fs::path pfad = temp.schreiben(name, R"({"ok": 1})");
    EXPECT_EQ(lade_json(pfad), json({{"ok", 1}})) << name;
  }
  // The ending is refused before anything is looked at: these files do not even exist.
  for (const char* name : {"VID_1.track", "VID_1.cover", "x.json", "match", ".match", "a.match.bak"}) {
    // Caught by hand because the message is compared too: it carries the bare file name, not the
    // full path.
    try {
      lade_json(temp.pfad() / name);
      ADD_FAILURE() << name;
    } catch (const KartenFehler& fehler) {
      EXPECT_EQ(std::string(fehler.what()), std::string("nicht erlaubt: ") + name);
    }
  }
}

TEST(LadeJson, FolgtKeinemVerweisUndLiestKeinenOrdner) {
  test::TempOrdner temp;
  // The target has an allowed ending and valid JSON, so only the link itself can cause the
  // refusal.
  const fs::path ziel = temp.schreiben("draussen.match", R"({"geheim": 1})");
  fs::create_symlink(ziel, temp.pfad() / "verweis.match");
  EXPECT_THROW(lade_json(temp.pfad() / "verweis.match"), KartenFehler);
  temp.ordner("ordner.vdata");
  EXPECT_THROW(lade_json(temp.pfad() / "ordner.vdata"), KartenFehler);
  EXPECT_THROW(lade_json(temp.pfad() / "fehlt.mark"), KartenFehler);
}

}  // namespace
}  // namespace fieldreel::card
