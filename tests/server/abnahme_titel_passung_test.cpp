// Whether a title fits, over HTTP against the server that create_server
// builds: a 1080p recording made by ffmpeg in the video folder, and title lines
// as the coach types them.

#include <gtest/gtest.h>

#include <string>

#include <nlohmann/json.hpp>

#include "abnahme_suite.hpp"
#include "common/text.hpp"
#include "platform/prozess.hpp"

namespace fieldreel::test {
namespace {

using nlohmann::json;

// Sends title lines to the title-fit route and compares what it measured: output size, the text as
// drawn, its length in characters, the full font size and how many characters still fit at that
// size. The suite creates the server, lets ffmpeg write a one-second recording into the video
// folder and then starts it; the tests share both through server_. Questions go through fragen,
// which posts the body, checks the status and returns the parsed answer. The tests leave the
// folder alone, so their order does not matter.
constexpr const char* WEG = "/api/titel/passung";

class AbnahmeTitelPassung : public AbnahmeSuite {
 protected:
  static void SetUpTestSuite() {
    // videos() goes through server_, so the object has to exist before the recording can be
    // written.
    server_ = new GestarteterServer();
    platform::ProzessAuftrag auftrag;
    auftrag.argumente = {"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=s=1920x1080:r=25:d=1",
                         "-c:v", "libx264", "-preset", "ultrafast", (videos() / "Spiel.mp4").string()};
    auftrag.zeitlimit = std::chrono::minutes(1);
    const auto ergebnis = platform::prozess_ausfuehren(auftrag);
    // A failed ffmpeg run returns from the set-up here and the server is not started; server_ is
    // already set, so the base's tear-down still deletes it.
    ASSERT_TRUE(ergebnis.ist_erfolg()) << ergebnis.fehler_ende();
    server_->starten();
  }
  static json fragen(json koerper, int status = 200) {
    const Antwort antwort = post_json(port(), WEG, koerper.dump());
    // Not fatal, because gtest's ASSERT macros cannot be used in a function that returns a value;
    // after a wrong status the caller still gets the body, as a discarded value if it was not
    // JSON.
    EXPECT_EQ(antwort.status, status) << koerper.dump() << " → " << antwort.koerper;
    return als_json(antwort);
  }
};

// The headline of the coach's match day, 80 characters long.
const std::string LANG = "Kreisliga A Staffel 2, Saison 2025/26 Rückrunde, 3. Spieltag – FC Nordstadt – SV";

TEST_F(AbnahmeTitelPassung, ZeilenInVollerGroesseOderNicht) {
  struct Fall {
    const char* grund;
    json koerper;
    const char* zeile;      // which line is looked at
    std::string gezeichnet; // the text drawn
    bool passt;
    std::size_t zeichen;
  };
  const Fall faelle[] = {
      {"a short headline fits", {{"oben", "Kreisliga, 5. Spieltag"}}, "oben", "Kreisliga, 5. Spieltag", true, 22},
      {"80 characters do not fit the headline", {{"oben", LANG}}, "oben", LANG, false, 80},
      {"umlauts count as one character each", {{"oben", "Rückrunde Öl Äpfel ß"}}, "oben", "Rückrunde Öl Äpfel ß", true,
       20},
      {"an empty headline draws HIGHLIGHTS", {{"oben", ""}, {"unten", "FC Nordstadt – SV Bergheim"}}, "oben",
       "HIGHLIGHTS", true, 10},
      {"a missing headline draws HIGHLIGHTS", json::object(), "oben", "HIGHLIGHTS", true, 10},
      {"the second line is smaller and takes more", {{"unten", "FC Nordstadt – SV Bergheim, Sonntag 14 Uhr"}}, "unten",
       "FC Nordstadt – SV Bergheim, Sonntag 14 Uhr", true, 42},
      {"the line is measured as drawn: trimmed, apostrophe typographic", {{"oben", "  Gladbach's Tag  "}}, "oben",
       "Gladbach’s Tag", true, 14},
  };
  for (const Fall& fall : faelle) {
    SCOPED_TRACE(fall.grund);
    json koerper = fall.koerper;
    koerper["src"] = "Spiel.mp4";
    const json antwort = fragen(koerper);
    EXPECT_EQ(antwort["breite"], 1920);
    EXPECT_EQ(antwort["hoehe"], 1080);
    const json& zeile = antwort[fall.zeile];
    ASSERT_TRUE(zeile.is_object()) << antwort.dump();
    EXPECT_EQ(zeile["zeile"], fall.gezeichnet);
    EXPECT_EQ(zeile["passt"], fall.passt) << zeile.dump();
    // Characters, not bytes: "Rückrunde Öl Äpfel ß" takes 24 bytes in UTF-8 but counts 20.
    EXPECT_EQ(zeile["zeichen"], fall.zeichen);
    const double voll = zeile["vollPx"].get<double>();
    // The full size is a share of the video's height: 1080 × 0.135 = 145.8 px for the headline,
    // 1080 × 0.042 = 45.36 px for the second line. The std::string is needed because == on two
    // char pointers compares addresses.
    EXPECT_DOUBLE_EQ(voll, 1080 * (std::string(fall.zeile) == "oben" ? 0.135 : 0.042));
    if (fall.passt) {
      EXPECT_EQ(zeile["passend"], fall.zeichen);
      EXPECT_DOUBLE_EQ(zeile["schriftPx"].get<double>(), voll);
    } else {
      EXPECT_LT(zeile["passend"].get<std::size_t>(), fall.zeichen);
      EXPECT_LT(zeile["schriftPx"].get<double>(), voll);
    }
  }
}

TEST_F(AbnahmeTitelPassung, PassendIstDieGrenze) {
  // The start of `passend` characters is drawn at full size, one more is not.
  const json antwort = fragen({{"src", "Spiel.mp4"}, {"oben", LANG}});
  const std::size_t passend = antwort["oben"]["passend"].get<std::size_t>();
  // With 0 the start would be an empty headline, which draws HIGHLIGHTS and fits, so the check
  // below would prove nothing.
  ASSERT_GT(passend, 5u) << antwort.dump();
  // Cuts by characters, since a cut inside the bytes of "ü" or "–" would leave invalid UTF-8, on
  // which dump() throws.
  auto anfang = [](std::size_t n) { return std::string(erste_zeichen_utf8(LANG, n)); };
  const json bis = fragen({{"src", "Spiel.mp4"}, {"oben", anfang(passend)}});
  const json darueber = fragen({{"src", "Spiel.mp4"}, {"oben", anfang(passend + 1)}});
  EXPECT_EQ(bis["oben"]["passt"], true) << bis.dump();
  EXPECT_EQ(darueber["oben"]["passt"], false) << darueber.dump();
}

TEST_F(AbnahmeTitelPassung, AusgabegroesseNachAufloesung) {
  // The font follows the output height, not the recording's: 720 × 0.135 = 97.2 px.
  const json antwort = fragen({{"src", "Spiel.mp4"}, {"resolution", 720}, {"oben", "Kreisliga"}});
  EXPECT_EQ(antwort["breite"], 1280);
  EXPECT_EQ(antwort["hoehe"], 720);
  EXPECT_DOUBLE_EQ(antwort["oben"]["vollPx"].get<double>(), 720 * 0.135);
  EXPECT_TRUE(antwort["unten"].is_null());
  // An odd or unknown height keeps the recording's own size, as the render does.
  const json ungerade = fragen({{"src", "Spiel.mp4"}, {"resolution", 721}, {"oben", "Kreisliga"}});
  EXPECT_EQ(ungerade["hoehe"], 1080);
}

TEST_F(AbnahmeTitelPassung, AblehnungenMitText) {
  struct Fall {
    const char* grund;
    json koerper;
    int status;
  };
  const Fall faelle[] = {
      {"no recording named", {{"oben", "Kreisliga"}}, 404},
      {"a recording that is not there", {{"src", "Fehlt.mp4"}, {"oben", "Kreisliga"}}, 404},
      {"a path out of the video folder names the file there", {{"src", "../../etc/passwd"}, {"oben", "x"}}, 404},
      {"a headline that is no text", {{"src", "Spiel.mp4"}, {"oben", 5}}, 400},
      {"a second line that is a list", {{"src", "Spiel.mp4"}, {"unten", json::array({"a"})}}, 400},
      {"a line longer than the route measures", {{"src", "Spiel.mp4"}, {"oben", std::string(501, 'x')}}, 400},
  };
  for (const Fall& fall : faelle) {
    SCOPED_TRACE(fall.grund);
    const json antwort = fragen(fall.koerper, fall.status);
    // Looking up "error" in an answer that is no object would throw, so the type is checked first.
    ASSERT_TRUE(antwort.is_object());
    ASSERT_TRUE(antwort["error"].is_string());
    EXPECT_FALSE(antwort["error"].get<std::string>().empty());
  }
  const Antwort kein_objekt = post_json(port(), WEG, "[1]");
  EXPECT_EQ(kein_objekt.status, 400);
}

}  // namespace
}  // namespace fieldreel::test
