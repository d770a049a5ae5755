// Knowing the highlight before rendering, over HTTP against the server that
// create_server builds: whether its title lines fit (a 1080p recording, title
// lines as the coach types them) and how long it will be (a 20-s recording at
// the NTSC rate 30000/1001, so that cutting on its frame grid shows in the
// numbers). Both recordings are made by ffmpeg in the video folder.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "abnahme_suite.hpp"
#include "common/text.hpp"
#include "highlight_auftraege.hpp"
#include "platform/prozess.hpp"

namespace fieldreel::test {
namespace {

using nlohmann::json;

// Asks two routes about a highlight that is not rendered: one measures title lines, the other
// returns the sections to be cut, with their frames and seconds. The set-up creates the server,
// has aufnahme_machen write both recordings and then starts it; the title tests use Spiel.mp4, the
// length tests Ntsc.mp4. Both kinds post through fragen, and their refusals share
// ablehnungen_pruefen. The tests change nothing in the folder and can run in any order.
constexpr const char* TITEL = "/api/titel/passung";
constexpr const char* LAENGE = "/api/highlights/laenge";
// About 29.97 frames per second; dividing a frame number by it gives seconds and multiplying
// seconds by it gives frames, so frame 30 starts at 1.001 s.
constexpr double NTSC = 30000.0 / 1001.0;

class AbnahmeVorab : public AbnahmeSuite {
 protected:
  static void SetUpTestSuite() {
    // Has to come first, because aufnahme_machen finds the video folder through server_.
    server_ = new GestarteterServer();
    aufnahme_machen("testsrc=s=1920x1080:r=25:d=1", "Spiel.mp4");
    // The picture can be tiny since the length tests look at frames and times alone; the odd rate
    // keeps whole seconds off the frame grid.
    aufnahme_machen("testsrc=s=160x90:r=30000/1001:d=20", "Ntsc.mp4");
    server_->starten();
  }
  static void aufnahme_machen(const char* quelle, const char* name) {
    platform::ProzessAuftrag auftrag;
    auftrag.argumente = {"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", quelle,
                         "-c:v", "libx264", "-preset", "ultrafast", (videos() / name).string()};
    auftrag.zeitlimit = std::chrono::minutes(1);
    const auto ergebnis = platform::prozess_ausfuehren(auftrag);
    // Ends this helper alone: after a failure SetUpTestSuite goes on to the next recording and
    // still starts the server.
    ASSERT_TRUE(ergebnis.ist_erfolg()) << ergebnis.fehler_ende();
  }
  static json fragen(const char* weg, json koerper, int status = 200) {
    const Antwort antwort = post_json(port(), weg, koerper.dump());
    EXPECT_EQ(antwort.status, status) << koerper.dump() << " → " << antwort.koerper;
    // A body that is not JSON comes back as a discarded value instead of an exception, so callers
    // check the type before they look inside.
    return als_json(antwort);
  }
  // Each refusal answers its status with a German text.
  struct Ablehnung {
    const char* grund;
    json koerper;
    int status;
  };
  // The ASSERTs in here leave this helper, not the test that called it; the remaining rows are
  // skipped, but the caller's next checks still run.
  static void ablehnungen_pruefen(const char* weg, const std::vector<Ablehnung>& faelle) {
    for (const Ablehnung& fall : faelle) {
      SCOPED_TRACE(fall.grund);
      const json antwort = fragen(weg, fall.koerper, fall.status);
      ASSERT_TRUE(antwort.is_object());
      ASSERT_TRUE(antwort["error"].is_string());
      EXPECT_FALSE(antwort["error"].get<std::string>().empty());
    }
  }
};

// The headline of the coach's match day, 80 characters long.
const std::string LANG = "Kreisliga A Staffel 2, Saison 2025/26 Rückrunde, 3. Spieltag – FC Nordstadt – SV";

TEST_F(AbnahmeVorab, ZeilenInVollerGroesseOderNicht) {
  struct Fall {
    const char* grund;
    json koerper;
    const char* zeile;       // which line is looked at
    std::string gezeichnet;  // the text drawn
    bool passt;
    std::size_t zeichen;
  };
  const Fall faelle[] = {
      {"a short headline fits", {{"oben", "Kreisliga, 5. Spieltag"}}, "oben", "Kreisliga, 5. Spieltag", true, 22},
      {"80 characters do not fit the headline", {{"oben", LANG}}, "oben", LANG, false, 80},
      {"umlauts count as one character each", {{"oben", "Rückrunde Öl Äpfel ß"}}, "oben", "Rückrunde Öl Äpfel ß",
       true, 20},
      {"an empty headline draws HIGHLIGHTS", {{"oben", ""}, {"unten", "FC Nordstadt – SV Bergheim"}}, "oben",
       "HIGHLIGHTS", true, 10},
      {"a missing headline draws HIGHLIGHTS", json::object(), "oben", "HIGHLIGHTS", true, 10},
      {"the second line is smaller and takes more",
       {{"unten", "FC Nordstadt – SV Bergheim, Sonntag 14 Uhr"}},
       "unten",
       "FC Nordstadt – SV Bergheim, Sonntag 14 Uhr",
       true,
       42},
      {"the line is measured as drawn: trimmed, apostrophe typographic", {{"oben", "  Gladbach's Tag  "}}, "oben",
       "Gladbach’s Tag", true, 14},
  };
  for (const Fall& fall : faelle) {
    SCOPED_TRACE(fall.grund);
    json koerper = fall.koerper;
    // The recording is added here so that a row holds nothing but its title lines; the row with
    // the empty object posts src alone.
    koerper["src"] = "Spiel.mp4";
    const json antwort = fragen(TITEL, koerper);
    EXPECT_EQ(antwort["breite"], 1920);
    EXPECT_EQ(antwort["hoehe"], 1080);
    const json& zeile = antwort[fall.zeile];
    ASSERT_TRUE(zeile.is_object()) << antwort.dump();
    EXPECT_EQ(zeile["zeile"], fall.gezeichnet);
    EXPECT_EQ(zeile["passt"], fall.passt) << zeile.dump();
    EXPECT_EQ(zeile["zeichen"], fall.zeichen);
    const double voll = zeile["vollPx"].get<double>();
    // At 1080 lines this is 145.8 px for the headline and 45.36 px for the second line.
    EXPECT_DOUBLE_EQ(voll, 1080 * (std::string(fall.zeile) == "oben" ? 0.135 : 0.042));
    if (fall.passt) {
      EXPECT_EQ(zeile["passend"], fall.zeichen);
      EXPECT_DOUBLE_EQ(zeile["schriftPx"].get<double>(), voll);
    } else {
      // No exact count is fixed here; PassendIstDieGrenze checks that the reported limit is the
      // real one.
      EXPECT_LT(zeile["passend"].get<std::size_t>(), fall.zeichen);
      EXPECT_LT(zeile["schriftPx"].get<double>(), voll);
    }
  }
}

TEST_F(AbnahmeVorab, PassendIstDieGrenze) {
  // The start of `passend` characters is drawn at full size, one more is not.
  const json antwort = fragen(TITEL, {{"src", "Spiel.mp4"}, {"oben", LANG}});
  const std::size_t passend = antwort["oben"]["passend"].get<std::size_t>();
  ASSERT_GT(passend, 5u) << antwort.dump();
  auto anfang = [](std::size_t n) { return std::string(erste_zeichen_utf8(LANG, n)); };
  const json bis = fragen(TITEL, {{"src", "Spiel.mp4"}, {"oben", anfang(passend)}});
  const json darueber = fragen(TITEL, {{"src", "Spiel.mp4"}, {"oben", anfang(passend + 1)}});
  // Both checks together pin the number: a limit reported too high fails this one, a limit
  // reported too low fails the next.
  EXPECT_EQ(bis["oben"]["passt"], true) << bis.dump();
  EXPECT_EQ(darueber["oben"]["passt"], false) << darueber.dump();
}

TEST_F(AbnahmeVorab, AusgabegroesseNachAufloesung) {
  const json antwort = fragen(TITEL, {{"src", "Spiel.mp4"}, {"resolution", 720}, {"oben", "Kreisliga"}});
  EXPECT_EQ(antwort["breite"], 1280);
  EXPECT_EQ(antwort["hoehe"], 720);
  EXPECT_DOUBLE_EQ(antwort["oben"]["vollPx"].get<double>(), 720 * 0.135);
  // A second line that was not sent stays null, whereas a missing headline gets a default text.
  EXPECT_TRUE(antwort["unten"].is_null());
  // An odd or unknown height keeps the recording's own size, as the render does.
  const json ungerade = fragen(TITEL, {{"src", "Spiel.mp4"}, {"resolution", 721}, {"oben", "Kreisliga"}});
  EXPECT_EQ(ungerade["hoehe"], 1080);
}

TEST_F(AbnahmeVorab, TitelAblehnungen) {
  ablehnungen_pruefen(TITEL, {
      {"no recording named", {{"oben", "Kreisliga"}}, 404},
      {"a recording that is not there", {{"src", "Fehlt.mp4"}, {"oben", "Kreisliga"}}, 404},
      {"a path out of the video folder names the file there", {{"src", "../../etc/passwd"}, {"oben", "x"}}, 404},
      {"a headline that is no text", {{"src", "Spiel.mp4"}, {"oben", 5}}, 400},
      {"a second line that is a list", {{"src", "Spiel.mp4"}, {"unten", json::array({"a"})}}, 400},
      {"a line longer than the route measures", {{"src", "Spiel.mp4"}, {"oben", std::string(501, 'x')}}, 400},
  });
  const Antwort kein_objekt = post_json(port(), TITEL, "[1]");
  EXPECT_EQ(kein_objekt.status, 400);
}

TEST_F(AbnahmeVorab, AbschnitteAufDemBildraster) {
  struct Fall {
    const char* grund;
    json markers;
    json gruppe;
    // One entry per section in the order of the answer; an empty list means that nothing is cut.
    std::vector<std::int64_t> bilder;  // of each section
  };
  const json anderer = {{"groupId", "g-andere"}};
  // More of the numbers: 10 s to 12.5 s lasts 74.93 frames and gives 75; the overlapping scenes
  // run from 1 s to 4 s, 89.91 frames, and give 90 once, not 60 + 60; the other group's 4 s are
  // 119.88 frames and give 120.
  const Fall faelle[] = {
      // Frame 30 is the nearest to 1 s; the end 3 s lies 59.94 frames later: 60 frames.
      {"two scenes, each on whole frames", json::array({marker("tor", 1, 3), marker("chance", 10, 12.5)}), nullptr,
       {60, 75}},
      {"overlapping scenes become one cut", json::array({marker("tor", 1, 3), marker("chance", 2, 4)}), nullptr, {90}},
      {"a copy adds nothing", json::array({marker("tor", 1, 3), marker("tor", 1, 3)}), nullptr, {60}},
      {"excluded scenes and other groups are not cut",
       json::array(
           {marker("tor", 1, 3), marker("aktion", 5, 9, {{"excluded", true}}), marker("aktion", 5, 9, anderer)}),
       nullptr, {60}},
      {"the chosen group alone", json::array({marker("tor", 1, 3), marker("aktion", 5, 9, anderer)}), "g-andere",
       {120}},
      {"a group without scenes", json::array({marker("tor", 1, 3)}), "leer", {}},
      {"kick-offs are no scenes", json::array({{{"type", "anpfiff"}, {"time", 2}}}), nullptr, {}},
  };
  for (const Fall& fall : faelle) {
    SCOPED_TRACE(fall.grund);
    // A null groupId asks for the scenes that carry no group; a name asks for that group's scenes
    // alone.
    const json antwort = fragen(LAENGE, {{"src", "Ntsc.mp4"}, {"markers", fall.markers}, {"groupId", fall.gruppe}});
    ASSERT_TRUE(antwort["abschnitte"].is_array()) << antwort.dump();
    std::vector<std::int64_t> bilder;
    std::int64_t summe = 0;
    for (const json& abschnitt : antwort["abschnitte"]) {
      bilder.push_back(abschnitt["bilder"].get<std::int64_t>());
      summe += bilder.back();
      // Start and end must themselves lie on the grid, not just the count: their distance times
      // the rate has to be the whole number of frames. The tolerance of a thousandth of a frame,
      // about 33 µs, leaves room for rounded times.
      EXPECT_NEAR((abschnitt["ende"].get<double>() - abschnitt["start"].get<double>()) * NTSC, bilder.back(), 1e-3);
    }
    EXPECT_EQ(bilder, fall.bilder);
    EXPECT_EQ(antwort["bilder"], summe);
    // The seconds follow from the frames, not from the marked times: 60 frames last 2.002 s
    // although the scene was marked as 2 s long.
    EXPECT_NEAR(antwort["sekunden"].get<double>(), summe / NTSC, 1e-6);
    // Tight enough to reject a rounded 29.97, which is off by 0.00003.
    EXPECT_NEAR(antwort["fps"].get<double>(), NTSC, 1e-9);
  }
}

TEST_F(AbnahmeVorab, SzeneUeberDasEndeEndetMitDerAufnahme) {
  const json antwort = fragen(LAENGE, {{"src", "Ntsc.mp4"}, {"markers", json::array({marker("chance", 18, 25)})}});
  ASSERT_EQ(antwort["abschnitte"].size(), 1u) << antwort.dump();
  const json& abschnitt = antwort["abschnitte"][0];
  // 18 s is 539.46 frames, so the cut starts at frame 539.
  EXPECT_NEAR(abschnitt["start"].get<double>() * NTSC, 539, 1e-3) << abschnitt.dump();
  // The recording has 600 frames (20.02 s); nothing is cut past its last one.
  EXPECT_EQ(abschnitt["bilder"], 600 - 539) << abschnitt.dump();
}

TEST_F(AbnahmeVorab, LaengeAblehnungen) {
  const json markers = json::array({marker("tor", 1, 3)});
  // A body without a markers list is refused, while a list that holds no scene to cut is answered
  // with 200 and no sections, as AbschnitteAufDemBildraster shows. The games form is refused even
  // though the recording and markers inside it are usable by themselves.
  ablehnungen_pruefen(LAENGE, {
      {"no recording named", {{"markers", markers}}, 404},
      {"a recording that is not there", {{"src", "Fehlt.mp4"}, {"markers", markers}}, 404},
      {"no markers", {{"src", "Ntsc.mp4"}}, 400},
      {"markers that are no list", {{"src", "Ntsc.mp4"}, {"markers", "tor"}}, 400},
      {"the games form", {{"spiele", json::array({{{"src", "Ntsc.mp4"}, {"markers", markers}}})}}, 400},
  });
}

}  // namespace
}  // namespace fieldreel::test
