// The music feasibility list over HTTP against the server that create_server
// builds: a recording made by ffmpeg in the video folder, one goal scene, and
// track entries as the interface received them from the music list.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "abnahme_suite.hpp"
#include "highlight_auftraege.hpp"
#include "platform/prozess.hpp"

namespace fieldreel::test {
namespace {

using nlohmann::json;

constexpr const char* WEG = "/api/musik/machbarkeit";

class AbnahmeMachbarkeit : public AbnahmeSuite {
 protected:
  static void SetUpTestSuite() {
    server_ = new GestarteterServer();
    platform::ProzessAuftrag auftrag;
    auftrag.argumente = {"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=s=160x90:r=25:d=40", "-f",
                         "lavfi", "-i", "sine=f=300:d=40", "-c:v", "libx264", "-preset", "ultrafast", "-c:a", "aac",
                         "-shortest", (videos() / "Spiel.mp4").string()};
    auftrag.zeitlimit = std::chrono::minutes(1);
    const auto ergebnis = platform::prozess_ausfuehren(auftrag);
    ASSERT_TRUE(ergebnis.ist_erfolg()) << ergebnis.fehler_ende();
    server_->starten();
  }
  // A file-form request on the recording with one goal scene of 20 s.
  static json anfrage(json tracks) {
    return {{"src", "Spiel.mp4"},
            {"groupId", nullptr},
            {"markers", json::array({marker("tor", 20.0, 30.0, {{"team", "home"}})})},
            {"tracks", std::move(tracks)}};
  }
  static Antwort fragen(const json& koerper) { return post_json(port(), WEG, koerper.dump()); }
};

TEST_F(AbnahmeMachbarkeit, JedeSpurBekommtIhrErgebnis) {
  // The video is the one 10-s scene. "frueher" anchors its highlight at 60 s on
  // the goal but stops at 60.5 s, before the video ends; "kurz" covers 3 s of it.
  const json tracks = json::array({
      {{"id", "passt"}, {"dauer_sek", 120}, {"hoehepunkte", {{{"t", 40}, {"staerke", 0.9}}}}},
      {{"id", "frueher"}, {"dauer_sek", 120}, {"musik_ende", 60.5}, {"hoehepunkte", {{{"t", 60}, {"staerke", 0.9}}}}},
      {{"id", "kurz"}, {"dauer_sek", 3}},
      {{"id", 7}, {"dauer_sek", 120}},
      {{"id", "ohne_dauer"}},
      {{"id", true}, {"dauer_sek", 120}},
      {{"id", nullptr}, {"dauer_sek", 120}},
      {{"id", ""}, {"dauer_sek", 120}},
      {{"id", 1.5}, {"dauer_sek", 120}},
      "kein Objekt",
  });
  const Antwort antwort = fragen(anfrage(tracks));
  ASSERT_EQ(antwort.status, 200) << antwort.koerper;
  json ergebnisse = als_json(antwort)["ergebnisse"];
  std::set<std::string> schluessel;
  for (const auto& [id, wert] : ergebnisse.items()) schluessel.insert(id);
  EXPECT_EQ(schluessel, (std::set<std::string>{"passt", "frueher", "kurz", "7", "ohne_dauer"})) << ergebnisse.dump();
  EXPECT_EQ(ergebnisse["passt"]["ergebnis"], "hoehepunkt_passt") << ergebnisse.dump();
  EXPECT_EQ(ergebnisse["passt"]["anker_art"], "tor");
  EXPECT_EQ(ergebnisse["frueher"]["ergebnis"], "endet_frueher") << ergebnisse.dump();
  EXPECT_EQ(ergebnisse["kurz"]["ergebnis"], "zu_kurz") << ergebnisse.dump();
  EXPECT_EQ(ergebnisse["7"]["ergebnis"], "ohne_anker") << ergebnisse.dump();
  EXPECT_EQ(ergebnisse["ohne_dauer"], (json{{"ergebnis", nullptr}}));
}

// The games form without `umfang` (the interface asks before the scope is
// chosen): its one file's scenes lie on the virtual axis, so a track fits them
// as it fits the same scenes in the file form.
TEST_F(AbnahmeMachbarkeit, SpieleFormOhneUmfang) {
  const json tracks = json::array({{{"id", "passt"}, {"dauer_sek", 120}, {"hoehepunkte", {{{"t", 40}, {"staerke", 0.9}}}}},
                                   {{"id", "kurz"}, {"dauer_sek", 3}}});
  const json datei_form = anfrage(tracks);
  const json spiele_form{
      {"groupId", nullptr},
      {"spiele", json::array({{{"dateien", json::array({{{"src", "Spiel.mp4"}, {"markers", datei_form["markers"]}}})}}})},
      {"tracks", tracks}};
  const Antwort antwort = fragen(spiele_form);
  ASSERT_EQ(antwort.status, 200) << antwort.koerper;
  const json ergebnisse = als_json(antwort)["ergebnisse"];
  EXPECT_EQ(ergebnisse["passt"]["ergebnis"], "hoehepunkt_passt") << ergebnisse.dump();
  EXPECT_EQ(ergebnisse["kurz"]["ergebnis"], "zu_kurz") << ergebnisse.dump();
  EXPECT_EQ(ergebnisse, als_json(fragen(datei_form))["ergebnisse"]);
}

TEST_F(AbnahmeMachbarkeit, AblehnungenDerAnfrage) {
  const json eine = json::array({{{"id", "a"}, {"dauer_sek", 60}}});
  json zu_viele = json::array();
  for (int i = 0; i < 51; ++i) zu_viele.push_back({{"id", i}, {"dauer_sek", 60}});
  json ohne_markers = anfrage(eine);
  ohne_markers.erase("markers");
  json fehlendes_video = anfrage(eine);
  fehlendes_video["src"] = "Fehlt.mp4";
  json falscher_sync = anfrage(eine);
  falscher_sync["sync"] = {{"ziel", "irgendwo"}};

  struct Fall {
    const char* grund;
    json koerper;
    int status;
    const char* text;
    const char* code;
  };
  const char* LISTEN = "markers und tracks (höchstens 50) erforderlich.";
  const Fall faelle[] = {
      {"51 tracks", anfrage(zu_viele), 400, LISTEN, ""},
      {"tracks no list", anfrage(json::object()), 400, LISTEN, ""},
      {"no markers", ohne_markers, 400, LISTEN, ""},
      {"missing recording", fehlendes_video, 404, "Video nicht gefunden: Fehlt.mp4", ""},
      {"unknown sync target", falscher_sync, 400, "Die Musik-Angaben sind unvollständig.", "musik_ungueltig"},
      {"games form naming a missing recording",
       json{{"spiele", json::array({{{"dateien", json::array({{{"src", "Fehlt.mp4"}, {"markers", json::array()}}})}}})},
            {"tracks", eine}},
       404, "Video nicht gefunden: Fehlt.mp4", "quelle_fehlt"},
      {"no object", json::array({1}), 400, "Ungültiges JSON.", ""},
  };
  for (const Fall& fall : faelle) {
    const Antwort antwort = fragen(fall.koerper);
    EXPECT_EQ(antwort.status, fall.status) << fall.grund << ": " << antwort.koerper;
    const json wert = als_json(antwort);
    EXPECT_EQ(wert.value("error", ""), fall.text) << fall.grund;
    EXPECT_EQ(wert.value("fehlerCode", ""), fall.code) << fall.grund;
  }
  json fuenfzig = json::array();
  for (int i = 0; i < 50; ++i) fuenfzig.push_back({{"id", i}, {"dauer_sek", 60}});
  EXPECT_EQ(fragen(anfrage(fuenfzig)).status, 200) << "50 tracks are allowed";
}

// The preview sees the video as the render makes it: a sponsor intro is a
// card of 2.52 s (63 frames at 25 fps) in front of the scene, also when its
// logo file is missing (the feasibility check does not check logos).
TEST_F(AbnahmeMachbarkeit, SponsorVorspannVerlaengertDieVorschau) {
  const json kurz = json::array({{{"id", "kurz"}, {"dauer_sek", 3}}});
  const Antwort ohne = fragen(anfrage(kurz));
  ASSERT_EQ(ohne.status, 200) << ohne.koerper;
  const double abdeckung_ohne = als_json(ohne)["ergebnisse"]["kurz"]["abdeckung"].get<double>();
  ASSERT_GT(abdeckung_ohne, 0);

  json mit_sponsor = anfrage(kurz);
  mit_sponsor["sponsor"] = {
      {"vorspann", {{"name", "Bäckerei"}, {"logo", "/nirgends/Sponsoren/0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d.png"}}}};
  const Antwort mit = fragen(mit_sponsor);
  ASSERT_EQ(mit.status, 200) << mit.koerper;
  const double abdeckung_mit = als_json(mit)["ergebnisse"]["kurz"]["abdeckung"].get<double>();
  const double video_ohne_s = 3.0 / abdeckung_ohne;
  EXPECT_NEAR(abdeckung_mit, 3.0 / (video_ohne_s + 2.52), 0.002) << abdeckung_ohne << " " << abdeckung_mit;

  json nur_tafel = anfrage(kurz);
  nur_tafel["sponsor"] = {{"tafel", {{"logo", "/nirgends/Sponsoren/0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d.png"}}}};
  const Antwort tafel = fragen(nur_tafel);
  ASSERT_EQ(tafel.status, 200) << tafel.koerper;
  EXPECT_EQ(als_json(tafel)["ergebnisse"]["kurz"]["abdeckung"].get<double>(), abdeckung_ohne)
      << "the board logo adds no frames";
}

// The games form previews a sponsor intro as its render lays it out: the same
// answer as the file form with the same card.
TEST_F(AbnahmeMachbarkeit, SpieleFormZeigtDenSponsorVorspannInDerVorschau) {
  const json kurz = json::array({{{"id", "kurz"}, {"dauer_sek", 3}}});
  const json sponsor{
      {"vorspann", {{"name", "Bäckerei"}, {"logo", "/nirgends/Sponsoren/0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d.png"}}}};
  json datei_form = anfrage(kurz);
  datei_form["sponsor"] = sponsor;
  json spiele_form{
      {"groupId", nullptr},
      {"spiele", json::array({{{"dateien", json::array({{{"src", "Spiel.mp4"}, {"markers", datei_form["markers"]}}})}}})},
      {"tracks", kurz}};
  const Antwort ohne = fragen(spiele_form);
  spiele_form["sponsor"] = sponsor;
  const Antwort mit = fragen(spiele_form);
  ASSERT_EQ(ohne.status, 200) << ohne.koerper;
  ASSERT_EQ(mit.status, 200) << mit.koerper;
  EXPECT_LT(als_json(mit)["ergebnisse"]["kurz"]["abdeckung"].get<double>(),
            als_json(ohne)["ergebnisse"]["kurz"]["abdeckung"].get<double>())
      << "the card lengthens the video";
  EXPECT_EQ(als_json(mit)["ergebnisse"], als_json(fragen(datei_form))["ergebnisse"]);
}

}  // namespace
}  // namespace fieldreel::test
