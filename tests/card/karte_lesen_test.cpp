/*
 * Checks what karte_lesen makes of a camera card, using real files in temporary folders. The
 * fixture builds one card full of sound, damaged and misleading entries, reads it once in SetUp
 * and keeps the JSON answer, which its tests then examine from different sides. Expected values
 * therefore depend on the files written there: a changed size, time or name can affect several
 * tests. Two tests without the fixture cover an empty card and a linked data folder.
 */
#include "card/xbotgo_karte.hpp"

#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kartenbau.hpp"

namespace fieldreel::card {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using namespace std::string_literals;

// Comparing whole key sets makes a test fail on an additional field as well as on a missing one.
std::set<std::string> schluessel(const json& objekt) {
  std::set<std::string> namen;
  for (const auto& [name, wert] : objekt.items()) namen.insert(name);
  return namen;
}

const std::set<std::string> KARTEN_FELDER = {"wurzel", "frei", "spiele", "einzeln", "hinweise"};
const std::set<std::string> SPIEL_FELDER = {"id",    "name", "heim",       "gast",       "stand",
                                            "beginn", "ende", "wappenHeim", "wappenGast", "dateien"};
const std::set<std::string> TAG_FELDER = {"tag", "dateien"};
const std::set<std::string> DATEI_FELDER = {"pfad",   "name",   "groesse",   "dauer",
                                            "beginn", "marken", "vorhanden", "schonDa"};

// Keeps the order of the list, so callers check sorting and content together.
std::vector<std::string> namen(const json& dateien) {
  std::vector<std::string> ergebnis;
  for (const json& datei : dateien) ergebnis.push_back(datei.at("name").get<std::string>());
  return ergebnis;
}

// A card with three readable matches, two damaged match files, recordings of
// four days and a video folder that already holds two of them.
class KarteLesen : public ::testing::Test {
 protected:
  void SetUp() override {
    // The spaces around the name must be gone in the answer. The two logos differ on purpose: the
    // home one is expected back as a JPEG data address, the guest one as null.
    const json heim{{"TeamName", " FC Nord "}, {"TeamScore", 2}, {"TeamLogo", "/9j/4AAQSkZJRg=="}};
    // The literal is split because a hex escape takes in all hex digits that follow, and "d" is
    // one.
    const json gast{{"TeamName", "SV S\xC3\xBC" "d"}, {"TeamScore", 1}, {"TeamLogo", "R0lGODlh"}};
    // Only the first two entries are usable, the second after trimming. The others have a
    // seven-digit folder, a path in the file name, an empty name, or are no object at all. As the
    // third recording named here is refused, VID_20240511_120000.mp4 must turn up among the single
    // recordings.
    const json liste1 = json::parse(R"([
      {"FolderName": "20240511", "FileName": "VID_20240511_100000.mp4"},
      {"FolderName": " 20240511 ", "FileName": " VID_20240511_103000.mp4 "},
      {"FolderName": "2024051", "FileName": "VID_x.mp4"},
      {"FolderName": "20240511", "FileName": "../VID_20240511_120000.mp4"},
      {"FolderName": "20240511", "FileName": ""},
      "kein Objekt"])");
    json m1_objekt = json::parse(test::match_json("ignoriert", "Game", "2024-05-11 10:00:00", liste1, heim, gast));
    // A number in place of a text; the answer must give it as the string "17".
    m1_objekt["MatchInfo"]["MatchId"] = 17;
    m1_objekt["MatchInfo"]["MatchEnd"] = "2024-05-11 11:45:00";
    karte.schreiben("karte/.data/match/m1.match", m1_objekt.dump());

    // Padding, byte order mark, invalid UTF-8 and an old rest after the object.
    const json gast2{{"TeamName", "X"}, {"TeamScore", -1}};
    // A team name of the wrong type has to become an empty name without losing the match.
    const json heim2{{"TeamName", 5}, {"TeamScore", 2}};
    json m2 = json::parse(test::match_json("", "  Pokal  ", "", json::array({json{{"FolderName", "20240512"},
                                                                                    {"FileName", "VID_20240512_080000.mp4"}}}),
                                           heim2, gast2));
    std::string m2_text = m2.dump();
    // The invalid byte is put in after dump(), because dump() throws on text that is not UTF-8.
    m2_text.replace(m2_text.find("\"X\""), 3, "\"Gr\xFCn\"");
    karte.schreiben("karte/.data/match/m2.match",
                    "\xEF\xBB\xBF" + m2_text + "\n}\"Rest\": [1, 2]}" + std::string(40, '\0'));
    // Valid JSON with wrong types inside: still a match, but with empty values.
    karte.schreiben("karte/.data/match/m3.match", R"({"HomeInfo": "kein Objekt", "VideoList": 3})");
    // This file is cut off and the next holds an array instead of an object; both must be reported
    // as unreadable. The text file after them is ignored without a note.
    karte.schreiben("karte/.data/match/kaputt.match", R"({"MatchInfo": {"MatchId": 1)");
    karte.schreiben("karte/.data/match/liste.match", R"([1, 2])");
    karte.schreiben("karte/.data/match/notiz.txt", "kein Spiel");

    // The size is claimed as 1 in the vdata below, which shows that the real file decides. Two
    // videos in the target folder share this size.
    karte.datei_der_groesse("karte/20240511/VID_20240511_100000.mp4", 1234567890);
    karte.schreiben("karte/20240511/.data/VID_20240511_100000.vdata",
                    R"({"duration": 3600, "size": 1, "file_time": "2024-05-11 10:00:05"})");
    // Of these times 64, 70 and 200 remain. The start entry at 0 is dropped, and so is 65, one
    // after 64, while 70 is far enough away to be kept.
    karte.schreiben("karte/20240511/.data/VID_20240511_100000.mark",
                    R"([{"type":"start","time":0},{"type":"goal","time":64},{"time":65},{"time":70},{"time":200}])");
    // Only the vdata exists for this recording, not the video, so the match lists it as missing.
    // Its duration of 0 must come out as null.
    karte.schreiben("karte/20240511/.data/VID_20240511_103000.vdata", R"({"size": 5000, "duration": 0})");
    karte.datei_der_groesse("karte/20240511/VID_20240511_120000.mp4", 999);
    // The recorded time is two seconds before the one in the file name and has to win. The invalid
    // byte and the rest after the object must not stop the reading.
    karte.schreiben("karte/20240511/.data/VID_20240511_120000.vdata",
                    "{\"duration\": 61.5, \"file_time\": \"2024-05-11 11:59:58\", \"ort\": \"Gr\xFCn\"}\x01\x02 Rest");
    // Lower-case prefix and upper-case extension: the recording must still be found. Its vdata is
    // cut off, so the start can only come from the name.
    karte.schreiben("karte/20240511/vid_20240511_090000.MP4", "abc");
    karte.schreiben("karte/20240511/.data/vid_20240511_090000.vdata", "{\"duration\": ");
    // Neither the name nor a vdata file gives a start here, and the mark file is cut off.
    karte.schreiben("karte/20240511/VID_ohne_zeit.mp4", "");
    karte.schreiben("karte/20240511/.data/VID_ohne_zeit.mark", "[{\"time\": 1");
    // Files beside a recording with other extensions must not appear as recordings.
    karte.schreiben("karte/20240511/VID_20240511_100000.track", "log");
    karte.schreiben("karte/20240511/VID_20240511_100000.cover", "bild");
    karte.datei_der_groesse("karte/20240512/VID_20240512_080000.mp4", 4000);
    // An empty day folder and, after it, a folder name with seven digits: neither may produce a
    // day.
    karte.ordner("karte/20240513");
    karte.schreiben("karte/2024051/VID_20240510_080000.mp4", "x");
    karte.schreiben("karte/20240514/VID_20240514_070000.mp4", "xy");

    // A day folder that is a link to a folder outside the card.
    draussen.schreiben("20240520/VID_20240520_100000.mp4", "z");
    fs::create_directory_symlink(draussen.pfad() / "20240520", karte.pfad() / "karte/20240520");

    // Same size as the first recording, as is Aaa.MP4 below; only one name can be reported.
    videos.datei_der_groesse("spiel.mp4", 1234567890);
    videos.datei_der_groesse("Aaa.MP4", 1234567890);
    videos.datei_der_groesse("b.mkv", 999);
    // Has the size of the missing recording but the wrong extension, as notiz.txt has the size of
    // the recording of the 12th. A comparison by size alone would report both.
    videos.datei_der_groesse("kopie.mp4.part", 5000);
    videos.datei_der_groesse("notiz.txt", 4000);
    videos.schreiben("leer.webm", "");

    // The slash at the end must come back unchanged in "wurzel" but must not lead to double
    // slashes in file paths, which pfad() checks.
    wurzel = (karte.pfad() / "karte").string() + "/";
    ergebnis = karte_lesen(wurzel, videos.pfad());
  }

  std::string pfad(const std::string& relativ) const { return (karte.pfad() / "karte" / relativ).generic_string(); }

  test::TempOrdner karte;
  test::TempOrdner draussen;
  test::TempOrdner videos;
  std::string wurzel;
  json ergebnis;
};

// Walks through all matches and days, so damaged entries must carry the same fields as complete
// ones, with null or empty values.
TEST_F(KarteLesen, FelderDerAntwort) {
  EXPECT_EQ(schluessel(ergebnis), KARTEN_FELDER);
  EXPECT_EQ(ergebnis["wurzel"], wurzel);
  EXPECT_TRUE(ergebnis["frei"].is_number_unsigned());
  for (const json& spiel : ergebnis["spiele"]) {
    EXPECT_EQ(schluessel(spiel), SPIEL_FELDER);
    for (const json& datei : spiel["dateien"]) EXPECT_EQ(schluessel(datei), DATEI_FELDER);
  }
  for (const json& tag : ergebnis["einzeln"]) {
    EXPECT_EQ(schluessel(tag), TAG_FELDER);
    for (const json& datei : tag["dateien"]) EXPECT_EQ(schluessel(datei), DATEI_FELDER);
  }
}

TEST_F(KarteLesen, SpieleNeuesteZuerstUndUnlesbareAlsHinweis) {
  const json& spiele = ergebnis["spiele"];
  // ASSERT stops the test here, as the index accesses below need three entries.
  ASSERT_EQ(spiele.size(), 3U);
  // m2 has no start of its own and takes 12 May from its recording, ahead of the 11 May of "17".
  // m3 has no start and comes last.
  EXPECT_EQ(spiele[0]["id"], "m2");
  EXPECT_EQ(spiele[1]["id"], "17");
  EXPECT_EQ(spiele[2]["id"], "m3");
  // The order is part of the expectation: notes on match files come before those on recordings.
  EXPECT_EQ(ergebnis["hinweise"],
            json({"match_unlesbar:kaputt.match", "match_unlesbar:liste.match", "mark_unlesbar:VID_ohne_zeit.mark",
                  "vdata_unlesbar:vid_20240511_090000.vdata"}));
}

TEST_F(KarteLesen, SpielMitAllenAngaben) {
  const json& spiel = ergebnis["spiele"][1];
  EXPECT_EQ(spiel["name"], "");  // the camera's default name "Game"
  EXPECT_EQ(spiel["heim"], "FC Nord");
  EXPECT_EQ(spiel["gast"], "SV S\xC3\xBC" "d");
  EXPECT_EQ(spiel["stand"], json::array({2, 1}));
  EXPECT_EQ(spiel["beginn"], "2024-05-11T10:00:00");
  EXPECT_EQ(spiel["ende"], "2024-05-11T11:45:00");
  EXPECT_EQ(spiel["wappenHeim"], "data:image/jpeg;base64,/9j/4AAQSkZJRg==");
  EXPECT_TRUE(spiel["wappenGast"].is_null());
  // Also shows that the refused list entries leave no gaps or placeholders.
  ASSERT_EQ(namen(spiel["dateien"]), (std::vector<std::string>{"VID_20240511_100000.mp4", "VID_20240511_103000.mp4"}));

  const json& vorhanden = spiel["dateien"][0];
  EXPECT_EQ(vorhanden["pfad"], pfad("20240511/VID_20240511_100000.mp4"));
  EXPECT_EQ(vorhanden["groesse"], 1234567890);  // the file's size wins over the vdata size
  EXPECT_EQ(vorhanden["dauer"], 3600);
  EXPECT_EQ(vorhanden["beginn"], "2024-05-11T10:00:05");
  EXPECT_EQ(vorhanden["marken"], json::array({64, 70, 200}));
  EXPECT_EQ(vorhanden["vorhanden"], true);
  EXPECT_EQ(vorhanden["schonDa"], "Aaa.MP4");  // first of the same size by lower-cased name

  const json& fehlt = spiel["dateien"][1];
  EXPECT_EQ(fehlt["vorhanden"], false);
  EXPECT_EQ(fehlt["groesse"], 5000);  // from the vdata; the ".part" file of that size does not count
  EXPECT_TRUE(fehlt["dauer"].is_null());
  // With no file_time in the vdata, the start comes from the file name: 103000 becomes 10:30:00.
  EXPECT_EQ(fehlt["beginn"], "2024-05-11T10:30:00");
  EXPECT_EQ(fehlt["marken"], json::array());
  EXPECT_TRUE(fehlt["schonDa"].is_null());
}

TEST_F(KarteLesen, BeschaedigteSpieldateiWirdTrotzdemGelesen) {
  const json& spiel = ergebnis["spiele"][0];
  EXPECT_EQ(spiel["id"], "m2");  // empty id: the file stem
  EXPECT_EQ(spiel["name"], "Pokal");
  EXPECT_EQ(spiel["heim"], "");
  // The three bytes are the UTF-8 replacement character, standing for the one invalid byte written
  // in SetUp.
  EXPECT_EQ(spiel["gast"], "Gr\xEF\xBF\xBDn");
  // One negative score voids the whole pair, not just its own half.
  EXPECT_TRUE(spiel["stand"].is_null());  // [2, -1]
  EXPECT_EQ(spiel["beginn"], "2024-05-12T08:00:00");  // the first file's start
  EXPECT_TRUE(spiel["ende"].is_null());
  EXPECT_TRUE(spiel["wappenHeim"].is_null());
  ASSERT_EQ(spiel["dateien"].size(), 1U);
  EXPECT_EQ(spiel["dateien"][0]["groesse"], 4000);
  EXPECT_TRUE(spiel["dateien"][0]["schonDa"].is_null());  // a text file of that size is no video
}

TEST_F(KarteLesen, SpielOhneAngaben) {
  const json& spiel = ergebnis["spiele"][2];
  EXPECT_EQ(spiel["name"], "");
  EXPECT_EQ(spiel["heim"], "");
  EXPECT_EQ(spiel["gast"], "");
  EXPECT_TRUE(spiel["stand"].is_null());
  // With no match time and no recordings there is nothing to derive a start from.
  EXPECT_TRUE(spiel["beginn"].is_null());
  EXPECT_EQ(spiel["dateien"], json::array());
}

TEST_F(KarteLesen, EinzelneAufnahmenNachTagen) {
  const json& einzeln = ergebnis["einzeln"];
  // The linked folder of the 20th and the seven-digit folder are missing too, so neither was read
  // as a day.
  ASSERT_EQ(einzeln.size(), 2U);  // the 12th holds only a match's file, the 13th nothing
  EXPECT_EQ(einzeln[0]["tag"], "2024-05-14");
  EXPECT_EQ(einzeln[1]["tag"], "2024-05-11");
  // Match recordings are not repeated; without a start first, then by start.
  EXPECT_EQ(namen(einzeln[1]["dateien"]),
            (std::vector<std::string>{"VID_ohne_zeit.mp4", "vid_20240511_090000.MP4", "VID_20240511_120000.mp4"}));
  const json& ohne_zeit = einzeln[1]["dateien"][0];
  EXPECT_TRUE(ohne_zeit["beginn"].is_null());
  EXPECT_EQ(ohne_zeit["groesse"], 0);
  EXPECT_TRUE(ohne_zeit["schonDa"].is_null());  // size 0 matches nothing, not even leer.webm
  const json& unlesbar = einzeln[1]["dateien"][1];
  // The damaged vdata costs only its own details; start and size come from the name and the file.
  EXPECT_EQ(unlesbar["beginn"], "2024-05-11T09:00:00");
  EXPECT_EQ(unlesbar["groesse"], 3);
  const json& mit_vdata = einzeln[1]["dateien"][2];
  EXPECT_EQ(mit_vdata["dauer"], 61.5);
  EXPECT_EQ(mit_vdata["beginn"], "2024-05-11T11:59:58");
  // Both files have 999 bytes; the names and extensions play no part in the match.
  EXPECT_EQ(mit_vdata["schonDa"], "b.mkv");
  EXPECT_EQ(mit_vdata["pfad"], pfad("20240511/VID_20240511_120000.mp4"));
}

// Comparing the whole answer also shows that missing folders, the video folder included, cause no
// notes.
TEST(KarteLesenLeer, FehlendeOrdnerZaehlenAlsLeer) {
  test::TempOrdner temp;
  const fs::path leer = temp.ordner("leer");
  const json ergebnis = karte_lesen(leer.string(), temp.pfad() / "gibt-es-nicht");
  EXPECT_EQ(ergebnis, json({{"wurzel", leer.string()},
                            {"frei", nullptr},
                            {"spiele", json::array()},
                            {"einzeln", json::array()},
                            {"hinweise", json::array()}}));
}

TEST(KarteLesenLeer, SpieleOrdnerAlsVerweisWirdNichtGelesen) {
  test::TempOrdner temp;
  // The match file is well formed, so it would appear in the answer if the link were followed.
  temp.schreiben("fremd/match/x.match", test::match_json("1", "Fremd", "2024-01-01 10:00:00", json::array()));
  temp.ordner("karte");
  fs::create_directory_symlink(temp.pfad() / "fremd", temp.pfad() / "karte/.data");
  // The empty path stands for no video folder and must be accepted.
  const json ergebnis = karte_lesen((temp.pfad() / "karte").string(), {});
  EXPECT_EQ(ergebnis["spiele"], json::array());
  EXPECT_TRUE(ergebnis["frei"].is_null());
}

}  // namespace
}  // namespace fieldreel::card
