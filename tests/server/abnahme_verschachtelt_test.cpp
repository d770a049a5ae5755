// Bodies and camera files nested far deeper than any real document, sent to
// every route that takes JSON: each is refused (or named as a hint), and the
// same server process answers the next request.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/json_lesen.hpp"
#include "testumgebung.hpp"

namespace fieldreel::test {
namespace {

using nlohmann::json;

// Checks that JSON nested too deeply is turned away without harming the server. The helper writes
// tiefe opening brackets and as many closing ones (3 gives "[[[]]]"), which is well-formed, so
// depth is the one thing to object to. One test posts such text to several routes, the other hides
// it in a match file on disk that a route reads; after each answer antwortet_noch asks for the
// version to show that the server still runs.
std::string verschachtelt(std::size_t tiefe) { return std::string(tiefe, '[') + std::string(tiefe, ']'); }

void antwortet_noch(std::uint16_t port) {
  const Antwort version = get(port, "/api/version");
  EXPECT_EQ(version.status, 200) << version.roh;
}

TEST(Verschachtelt, TiefeKoerperSindUngueltigesJson) {
  ApiServer server;
  datei_schreiben(server.ordner().orte().get_videos_dir() / "Spiel.mp4", "kein echtes Video");
  const std::string tief = verschachtelt(100000);
  struct Fall {
    const char* route;
    std::string koerper;
  };
  // The row with JSON_TIEFE_GRENZE is the narrow one: the enclosing object adds a level, so the
  // body is one deeper than that constant.
  const std::vector<Fall> faelle = {
      {"/api/highlights", "{\"src\":\"Videos/Spiel.mp4\",\"unbekannt\":" + tief + "}"},
      {"/api/highlights", "{\"src\":\"Videos/Spiel.mp4\",\"markers\":" + verschachtelt(JSON_TIEFE_GRENZE) + "}"},
      {"/api/karte/lesen", "{\"wurzel\":" + tief + "}"},
      {"/api/highlights/rename", "{\"from\":\"a.mp4\",\"to\":" + tief + "}"},
      {"/api/videos/datum", "{\"files\":" + tief + "}"},
      {"/api/videos/rename", "{\"from\":\"Spiel.mp4\",\"to\":\"x\",\"tiefe\":" + tief + "}"},
      {"/api/highlights", tief},
      {"/api/highlights", "[{\"x\":" + tief + "}]"},
  };
  for (const Fall& fall : faelle) {
    const Antwort antwort = post_json(server.port(), fall.route, fall.koerper);
    EXPECT_EQ(antwort.status, 400) << fall.route << " " << fall.koerper.substr(0, 60);
    // Comparing the whole body tells this refusal apart from a 400 for missing or wrong fields.
    EXPECT_EQ(json::parse(antwort.koerper, nullptr, false), json({{"error", "Ungültiges JSON."}})) << fall.route;
    antwortet_noch(server.port());
  }
}

TEST(Verschachtelt, TiefeMatchDateiIstEinHinweis) {
  ApiServer server;
  const fs::path karte = server.ordner().wurzel() / "karte";
  // The depth sits under a key of its own beside a well-formed MatchInfo.
  datei_schreiben(karte / ".data" / "match" / "tief.match",
                  "{\"MatchInfo\":{\"MatchId\":\"m\"},\"Egal\":" + verschachtelt(100000) + "}");
  datei_schreiben(karte / "20240511" / "VID_20240511_100000.mp4", "x");
  const Antwort antwort = post_json(server.port(), "/api/karte/lesen", json{{"wurzel", karte.string()}}.dump());
  ASSERT_EQ(antwort.status, 200) << antwort.koerper;
  // One unreadable match file does not fail the request: the status stays 200 and the file is
  // named.
  EXPECT_EQ(json::parse(antwort.koerper)["hinweise"], json::array({"match_unlesbar:tief.match"}));
  antwortet_noch(server.port());
}

}  // namespace
}  // namespace fieldreel::test
