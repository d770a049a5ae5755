// The burned-in title and score bar as the coach gets them, over HTTP: a render
// request posted to /api/highlights on a black recording, so that the overlay is
// the only bright thing, and the finished video's frames looked at column by column.

#include <gtest/gtest.h>

#include <string>

#include <nlohmann/json.hpp>

#include "bild_spalten.hpp"
#include "highlight_auftraege.hpp"
#include "render_medien.hpp"
#include "testumgebung.hpp"

namespace fieldreel::test {
namespace {

using nlohmann::json;

using Bild = testhilfe::SpaltenBild;

// Renders one scene of 0.5–1.9 s of a black recording and returns its frame at
// 0.6 s (25 fps), where the title is fully shown (from 0.35 s to 0.95 s).
Bild gerendertes_bild(GestarteterServer& server, const std::string& name, const json& anfrage_zusatz) {
  json anfrage{{"src", "Videos/" + name},
               {"teams", {{"home", "FC Nordstadt"}, {"away", "SV Bergheim"}}},
               {"settings", {{"showLogos", false}, {"showClock", false}}},
               {"markers", json::array({marker("tor", 0.5, 1.9, {{"team", "home"}})})}};
  anfrage.merge_patch(anfrage_zusatz);
  const std::string id = einreichen(server.port(), anfrage);
  EXPECT_FALSE(id.empty());
  const Verlauf verlauf = verfolgen(server.port(), id);
  EXPECT_EQ(verlauf.ende.value("status", ""), "done") << verlauf.ende.dump();
  const fs::path video =
      server.ordner().orte().get_highlights_dir() / fs::path(verlauf.ende.value("resultFile", "")).filename();
  return Bild{testhilfe::bild_bei(video, 15), 0};
}

struct TitelFall {
  const char* warum;
  int breite, hoehe;
  std::string oben;
};

// A 60-character title across a landscape video and a 10-character one on a
// portrait video lie wholly inside the frame: the outer 5 % on either side
// carry no title pixel, the middle does.
TEST(AbnahmeTitel, LangerUndHochkantTitelBleibenImBild) {
  GestarteterServer server;
  const TitelFall faelle[] = {
      {"60 Zeichen quer", 1920, 1080, "Kreisliga-Derby: FC Nordstadt gegen SV 1912 Bergheim – Rück"},
      {"10 Zeichen hochkant", 1080, 1920, "Stadtpokal"},
  };
  for (const TitelFall& fall : faelle) {
    const std::string groesse = std::to_string(fall.breite) + "x" + std::to_string(fall.hoehe);
    mp4_machen(server.ordner().orte().get_videos_dir() / (groesse + ".mp4"),
               "color=c=black:s=" + groesse + ":r=25:d=2", "sine=duration=2");
  }
  server.starten();
  for (const TitelFall& fall : faelle) {
    SCOPED_TRACE(fall.warum);
    const std::string groesse = std::to_string(fall.breite) + "x" + std::to_string(fall.hoehe);
    Bild bild = gerendertes_bild(server, groesse + ".mp4",
                                 {{"titel", {{"oben", fall.oben}, {"unten", "Saison 2025/26"}}},
                                  {"settings", {{"showScore", false}}}});
    bild.breite = fall.breite;
    ASSERT_EQ(bild.pixel.size(), static_cast<std::size_t>(fall.breite) * fall.hoehe * 3);
    const int rand = fall.breite / 20 - 2;
    const auto [links, rechts] = bild.tinte(0, fall.hoehe, 100, 0, fall.breite);
    ASSERT_GE(links, 0) << "kein Titel gezeichnet";
    EXPECT_GE(links, rand);
    EXPECT_LT(rechts, fall.breite - rand);
    EXPECT_TRUE(bild.hat_tinte(fall.breite / 2, 0, fall.hoehe, 100) ||
                bild.hat_tinte(fall.breite / 2 + 8, 0, fall.hoehe, 100));
  }
}

// 999:999 from the earlier files of the match and one more goal: the score
// 1000:999 stands apart from both abbreviations, with dark columns between.
TEST(AbnahmeStand, TausendLaeuftNichtUeberDieNamen) {
  GestarteterServer server;
  mp4_machen(server.ordner().orte().get_videos_dir() / "Lang.mp4", "color=c=black:s=1920x1080:r=25:d=2",
             "sine=duration=2");
  server.starten();
  const json vorstand{{"tafel", {{"imSpiel", {{"vorstand", {999, 999}}}}}}, {"settings", {{"showTitel", false}}}};
  Bild bild = gerendertes_bild(server, "Lang.mp4", vorstand);
  bild.breite = 1920;
  ASSERT_EQ(bild.pixel.size(), 1920u * 1080u * 3u);
  // At 1920 wide the bar is 114 pixels high from y = 42.
  const int oben = 42, unten = 42 + 114;
  const auto [erste, letzte] = bild.tinte(oben, unten, 100, 0, 1920);
  // Only the score is drawn in full white; the abbreviations are white at 85 %.
  const auto [ziffer_links, ziffer_rechts] = bild.tinte(oben, unten, 245, 0, 1920);
  ASSERT_GE(erste, 0);
  ASSERT_GE(ziffer_links, 0) << "kein Spielstand gezeichnet";
  EXPECT_GE(bild.dunkelste_strecke(oben, unten, 40, erste, ziffer_links), 12);
  EXPECT_GE(bild.dunkelste_strecke(oben, unten, 40, ziffer_rechts + 1, letzte + 1), 12);
  // The abbreviations are still there on both sides.
  EXPECT_LT(erste, ziffer_links - 12);
  EXPECT_GT(letzte, ziffer_rechts + 12);
}

}  // namespace
}  // namespace fieldreel::test
