// Backups of the interface's data as the interface sees them, over HTTP
// against the server that create_server builds: saves keep only allowed keys,
// a save without scenes never replaces scenes, seven daily backups stay, the
// list and the fetch see broken files, no name reaches outside the folder, and
// only the own interface on this computer gets in.

#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <regex>
#include <thread>

#include <nlohmann/json.hpp>

#include "abnahme_suite.hpp"
#include "common/text.hpp"

namespace fieldreel::test {
namespace {

using nlohmann::json;

// Drives the local backup route from outside and then checks both the answer and what lies on
// disk. One server serves the whole suite, and the backup folder is emptied before each test, so
// no test sees the backups of the one before. Starting states are planted straight into that
// folder, past the server's own checks, while saves, the list and fetches go over HTTP. Comparing
// the exact set of file names afterwards shows leftovers and wrongly deleted files as well as
// missing ones. Names carry the local date, so planted files are placed by days back from today.
constexpr const char* WEG = "/api/sicherung/lokal";

// The local date tage days from today, as backups name it.
std::string datum_vor(int tage) {
  const std::time_t zeit = std::time(nullptr) - static_cast<std::time_t>(tage) * 86400;
  std::tm teile{};
  localtime_r(&zeit, &teile);
  char text[32];
  // tm_year counts from 1900 and tm_mon from 0, so 126 and 0 on the first of the month print as
  // 2026-01-01. The zero padding keeps the fixed width that the name check of the fetch insists
  // on.
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", teile.tm_year + 1900, teile.tm_mon + 1, teile.tm_mday);
  return text;
}

std::string taeglich(int tage) { return "lokale-daten-" + datum_vor(tage) + ".json"; }
// The suffix marks the backup written before a restore. It shares the date with a daily backup but
// neither replaces it nor counts as one.
std::string vorher(int tage) { return "lokale-daten-" + datum_vor(tage) + "-vorher.json"; }

// A backup file as the program writes it, holding `szenen` scenes.
std::string sicherung_text(std::size_t szenen, json daten = json::object()) {
  // The value is a string that itself holds JSON, as in the interface's storage: 2 scenes give the
  // text "[1,1]", 0 give "[]". daten is a copy, so the caller's object stays as it was.
  daten["marker::alt"] = json(std::vector<int>(szenen, 1)).dump();
  // schluessel counts what is stored here, unfiltered and with marker::alt included. A planted
  // kader:: key therefore makes this number larger than the one the server reports.
  return json{{"art", "fieldreel-lokale-daten"}, {"fassung", 1},      {"version", "0.1.0"}, {"kanal", "direkt"},
              {"erstellt", "2026-01-01T10:00:00"}, {"anlass", "hand"}, {"schluessel", daten.size()},
              {"szenen", szenen},                  {"daten", daten}}
      .dump();
}

json speichern_koerper(const json& daten, const std::string& anlass) { return {{"daten", daten}, {"anlass", anlass}}; }

// The helpers are static and work through the server that SetUpTestSuite starts, so they can be
// called from plain lambdas and threads without a fixture object.
class AbnahmeSicherung : public AbnahmeSuite {
 protected:
  static void SetUpTestSuite() {
    server_ = new GestarteterServer();
    server_->starten();
  }
  void SetUp() override {
    // With an error_code remove_all reports a failure instead of throwing; the result is dropped
    // on purpose.
    std::error_code ignoriert;
    fs::remove_all(ordner(), ignoriert);
  }
  static fs::path ordner() { return server_->ordner().orte().get_sicherung_dir(Anlegen::nein); }
  static Antwort speichern(const json& koerper) { return post_json(port(), WEG, koerper.dump()); }
  // Parsing with exceptions off turns unreadable text into a discarded value, which a test can
  // check for before it looks inside.
  static json datei_json(const std::string& name) {
    return json::parse(datei_lesen((ordner() / name).string()).value_or(""), nullptr, false);
  }
  // Writes past the server, so a test can plant what a save would never produce, such as broken
  // JSON, foreign names or keys the filter drops.
  static void ablegen(const std::string& name, const std::string& inhalt) { datei_schreiben(ordner() / name, inhalt); }
};

TEST_F(AbnahmeSicherung, SpeichertNurErlaubteSchluesselMitAllenFormatfeldern) {
  // Of these eight entries two may survive: marker::A and Kader::1. The filter tells kader:: from
  // Kader::, and it drops the last key for its length of 2001 characters, not for its name.
  const json daten = {{"marker::A", "[1,2]"},       {"sb-abc-auth-token", "geheim"}, {"kader::1", "Lena"},
                      {"Kader::1", "bleibt"},       {"supabase.AUTH.x", "geheim"},   {"spielerWarteschlange", "[]"},
                      {"vordruck::verein", "TSV"}, {std::string(2001, 'k'), "zu lang"}};
  const Antwort antwort = speichern(speichern_koerper(daten, "aenderung"));
  ASSERT_EQ(antwort.status, 200) << antwort.koerper;
  const json ergebnis = als_json(antwort);
  // Comparing the whole object also catches extra fields. Both counts are taken after the filter:
  // two keys are left, and the two scenes are the two elements of marker::A's list "[1,2]".
  EXPECT_EQ(ergebnis, (json{{"gespeichert", true},
                            {"datei", taeglich(0)},
                            {"ordner", ordner().string()},
                            {"schluessel", 2},
                            {"szenen", 2}}));
  const json datei = datei_json(taeglich(0));
  EXPECT_EQ(datei["daten"], (json{{"marker::A", "[1,2]"}, {"Kader::1", "bleibt"}}));
  EXPECT_EQ(datei["art"], "fieldreel-lokale-daten");
  EXPECT_EQ(datei["fassung"], 1);
  EXPECT_EQ(datei["version"], server_->ordner().orte().version());
  EXPECT_EQ(datei["kanal"], "direkt");
  EXPECT_EQ(datei["anlass"], "aenderung");
  EXPECT_EQ(datei["schluessel"], 2);
  EXPECT_EQ(datei["szenen"], 2);
  // regex_match must cover the whole string, so a fraction of a second or a time zone suffix would
  // fail here.
  EXPECT_TRUE(std::regex_match(datei.value("erstellt", ""), std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d)")))
      << datei.dump();

  // A second save of the day replaces the first; an unknown occasion counts as by hand.
  ASSERT_EQ(speichern(speichern_koerper({{"marker::A", "[1,2,3]"}, {"text", "ä\u00fc"}}, "irgendwann")).status, 200);
  EXPECT_EQ(ordner_inhalt(ordner()), (std::set<std::string>{taeglich(0)}));
  // Three scenes from "[1,2,3]" show that the new content took the place of the old; the text
  // entry adds none.
  EXPECT_EQ(datei_json(taeglich(0))["szenen"], 3);
  EXPECT_EQ(datei_json(taeglich(0))["anlass"], "hand");
  // Characters outside ASCII are written as they are.
  EXPECT_NE(datei_lesen((ordner() / taeglich(0)).string()).value_or("").find("äü"), std::string::npos);
}

TEST_F(AbnahmeSicherung, UngueltigeSicherungenSchreibenNichts) {
  json viele = json::object();
  // The loop includes both ends, 0 and 200000, and so makes 200001 entries.
  for (int i = 0; i <= 200000; ++i) viele["k" + std::to_string(i)] = "";
  struct Fall {
    const char* grund;
    std::string koerper;
    int status;
    const char* text;
  };
  // Values are checked before the key filter: the number 5 under kader::1 refuses the whole save,
  // although that key would have been dropped anyway.
  const std::vector<Fall> faelle = {
      {"a number, even under a key that would be dropped", R"({"daten":{"marker::A":"[1]","kader::1":5}})", 400,
       "Ungültige Sicherung."},
      {"null as a value", R"({"daten":{"a":null}})", 400, "Ungültige Sicherung."},
      {"an object as a value", R"({"daten":{"a":{}}})", 400, "Ungültige Sicherung."},
      {"daten a list", R"({"daten":["a"]})", 400, "Ungültige Sicherung."},
      {"daten missing", R"({"anlass":"hand"})", 400, "Ungültige Sicherung."},
      {"the body a list", R"([{"daten":{}}])", 400, "Ungültige Sicherung."},
      {"no JSON", R"({"daten":)", 400, "Ungültiges JSON."},
      {"200001 entries", json{{"daten", viele}}.dump(), 413, "Zu viele Einträge für eine Sicherung."},
  };
  for (const Fall& fall : faelle) {
    SCOPED_TRACE(fall.grund);
    const Antwort antwort = post_json(port(), WEG, fall.koerper);
    EXPECT_EQ(antwort.status, fall.status) << antwort.koerper;
    EXPECT_EQ(als_json(antwort), (json{{"error", fall.text}}));
  }
  // One check after the loop is enough: nothing empties the folder between the cases, so a file
  // written by any of them would still be here.
  EXPECT_TRUE(ordner_inhalt(ordner()).empty());
}

TEST_F(AbnahmeSicherung, ZuGrosseSicherungLiestCurlAls413) {
  // A sparse file of 40 MiB + 1 byte: curl announces and sends all of it.
  const fs::path gross = server_->ordner().wurzel() / "gross.json";
  duenne_datei(gross, 41943041, 0, "{");
  // The -w option appends a line break and the status code to the body, so one stream carries
  // both. Redirecting stderr puts curl's own error messages into the output shown when a check
  // fails.
  const std::string befehl = "curl -sS --max-time 30 -H 'Content-Type: application/json' --data-binary @" +
                             gross.string() + " -w '\\n%{http_code}' http://127.0.0.1:" + std::to_string(port()) +
                             WEG + " 2>&1";
  FILE* rohr = ::popen(befehl.c_str(), "r");
  ASSERT_NE(rohr, nullptr);
  std::string ausgabe;
  char puffer[4096];
  while (const std::size_t n = std::fread(puffer, 1, sizeof puffer, rohr)) ausgabe.append(puffer, n);
  // Without -f curl exits with 0 even on a 413. Another exit code means the exchange itself broke,
  // for example because the connection was reset while curl was still sending.
  EXPECT_EQ(::pclose(rohr), 0) << ausgabe;
  // The last line break is the one -w added; searching from the end keeps this right even if the
  // body contains line breaks.
  const std::size_t zeile = ausgabe.rfind('\n');
  ASSERT_NE(zeile, std::string::npos) << ausgabe;
  EXPECT_EQ(ausgabe.substr(zeile + 1), "413") << ausgabe;
  EXPECT_EQ(json::parse(ausgabe.substr(0, zeile), nullptr, false), (json{{"error", "Die Sicherung ist zu groß."}}))
      << ausgabe;
  EXPECT_TRUE(ordner_inhalt(ordner()).empty());
}

TEST_F(AbnahmeSicherung, OhneSzenenErsetztKeineSzenen) {
  struct Fall {
    const char* grund;
    std::vector<std::pair<std::string, std::string>> dateien;
    const char* anlass;
    bool gespeichert;
    std::string datei;
  };
  // The saves below carry no scenes, so the outcome hangs on the newest readable daily backup. In
  // the second case yesterday's file is broken and the 40 scenes of the day before decide; in the
  // third yesterday's is readable with 0 scenes, and the 40 behind it no longer count.
  const std::vector<Fall> faelle = {
      {"yesterday holds 40 scenes", {{taeglich(1), sicherung_text(40)}}, "beenden", false, ""},
      {"a broken newer file is skipped",
       {{taeglich(1), "{kaputt"}, {taeglich(2), sicherung_text(40)}},
       "taeglich",
       false,
       ""},
      {"the newest readable has none: the search stops",
       {{taeglich(1), sicherung_text(0)}, {taeglich(2), sicherung_text(40)}},
       "hand",
       true,
       taeglich(0)},
      {"before a restore it is written", {{taeglich(1), sicherung_text(40)}}, "vor_wiederherstellung", true,
       vorher(0)},
      {"a -vorher backup is no daily one", {{vorher(1), sicherung_text(40)}}, "hand", true, taeglich(0)},
  };
  for (const Fall& fall : faelle) {
    SCOPED_TRACE(fall.grund);
    // GoogleTest calls SetUp once per test, not per case. Without this call the files of earlier
    // cases would take part in the search.
    SetUp();
    std::set<std::string> erwartet;
    for (const auto& [name, inhalt] : fall.dateien) {
      ablegen(name, inhalt);
      erwartet.insert(name);
    }
    const Antwort antwort = speichern(speichern_koerper({{"marker::leer", "[]"}, {"teams", "[]"}}, fall.anlass));
    ASSERT_EQ(antwort.status, 200) << antwort.koerper;
    const json ergebnis = als_json(antwort);
    EXPECT_EQ(ergebnis["gespeichert"], fall.gespeichert) << antwort.koerper;
    if (fall.gespeichert) {
      EXPECT_EQ(ergebnis["datei"], fall.datei);
      erwartet.insert(fall.datei);
    } else {
      EXPECT_EQ(ergebnis, (json{{"gespeichert", false}, {"grund", "ohne_szenen"}, {"szenen", 0}}));
    }
    // The planted files must remain in both outcomes: a refused save adds nothing, an accepted one
    // adds just its own file.
    EXPECT_EQ(ordner_inhalt(ordner()), erwartet);
  }
}

TEST_F(AbnahmeSicherung, BehaeltSiebenTaeglicheUndLaesstAnderesStehen) {
  // Seven planted days and today's save make eight daily backups, so the oldest, seven days back,
  // has to go and days 0 to 6 remain.
  for (int tage = 1; tage <= 7; ++tage) ablegen(taeglich(tage), sicherung_text(1));
  // None of these has the exact form of a daily name, though some come close: one goes on after
  // .json, one has no date. vorher(9) is older than each planted daily backup and still stays.
  const std::vector<std::string> fremde = {vorher(9), vorher(3), "notizen.txt", "lokale-daten-2001-01-01.json.bak",
                                           "lokale-daten-alt.json"};
  for (const std::string& name : fremde) ablegen(name, "fremd");
  ASSERT_EQ(speichern(speichern_koerper({{"marker::A", "[1]"}}, "taeglich")).status, 200);
  std::set<std::string> erwartet(fremde.begin(), fremde.end());
  for (int tage = 0; tage <= 6; ++tage) erwartet.insert(taeglich(tage));
  EXPECT_EQ(ordner_inhalt(ordner()), erwartet);
}

TEST_F(AbnahmeSicherung, ListeNeuesteZuerstUndHolenNurMitGanzemNamen) {
  // Three keys are stored here: kader::7, teams and the added marker::alt. The list and the fetch
  // show two, because they filter kader::7 out on reading as well.
  ablegen(taeglich(3), sicherung_text(2, {{"kader::7", "Lena"}, {"teams", "[]"}}));
  ablegen(vorher(1), sicherung_text(1));
  ablegen(taeglich(1), "{kaputt");
  ablegen(taeglich(2), R"({"art":"etwas anderes","daten":{}})");
  ablegen("notizen.json", sicherung_text(1));
  // A link named like a backup, to a backup outside the folder: never followed.
  const fs::path draussen = server_->ordner().wurzel() / "draussen.json";
  // The target is a valid backup, so following the link would succeed and show up as a normal
  // entry instead of an error.
  datei_schreiben(draussen, sicherung_text(1));
  fs::create_symlink(draussen, ordner() / "lokale-daten-2000-01-01.json");
  // With this save five files carry daily names, the link included. That is below seven, so
  // nothing is pruned before the list is read.
  ASSERT_EQ(speichern(speichern_koerper({{"marker::A", "[1,2,3]"}}, "hand")).status, 200);

  const Antwort liste = get(port(), WEG);
  ASSERT_EQ(liste.status, 200) << liste.koerper;
  const json antwort = als_json(liste);
  EXPECT_EQ(antwort["ordner"], ordner().string());
  std::vector<std::string> namen;
  for (const json& e : antwort["sicherungen"]) namen.push_back(e.value("datei", ""));
  // Dates run downwards, and on the same date the daily backup comes before the -vorher one. The
  // indices used below rest on this order.
  EXPECT_EQ(namen, (std::vector<std::string>{taeglich(0), taeglich(1), vorher(1), taeglich(2), taeglich(3),
                                             "lokale-daten-2000-01-01.json"}));
  const json& heute = antwort["sicherungen"][0];
  EXPECT_EQ(heute["datum"], datum_vor(0));
  EXPECT_EQ(heute["vorher"], false);
  EXPECT_EQ(heute["bytes"], fs::file_size(ordner() / taeglich(0)));
  EXPECT_EQ(heute["anlass"], "hand");
  EXPECT_EQ(heute["szenen"], 3);
  EXPECT_EQ(heute["schluessel"], 1);
  EXPECT_FALSE(heute.contains("fehler"));
  EXPECT_EQ(antwort["sicherungen"][2]["vorher"], true);
  EXPECT_TRUE(antwort["sicherungen"][5].contains("fehler"));
  EXPECT_FALSE(antwort["sicherungen"][5].contains("bytes"));
  // Entries 1 and 3 are regular files with unusable content, broken JSON and a wrong art. They
  // still report their size, unlike the link, but no scene count.
  for (const int i : {1, 3}) {
    const json& kaputt = antwort["sicherungen"][i];
    EXPECT_TRUE(kaputt["fehler"].is_string() && !kaputt["fehler"].get<std::string>().empty()) << kaputt.dump();
    EXPECT_EQ(kaputt["bytes"], fs::file_size(ordner() / kaputt.value("datei", "")));
    EXPECT_FALSE(kaputt.contains("szenen"));
  }
  // Counted after the key filter.
  EXPECT_EQ(antwort["sicherungen"][4]["schluessel"], 2);

  struct Fall {
    std::string datei;
    int status;
    const char* text;
  };
  // The three statuses separate the stages: 400 for a name of the wrong form, 404 for a proper
  // name without a file, 422 for a file that is there but unusable. The second name ends in that
  // of an existing backup, and the fourth differs from one by a trailing line break, so the whole
  // name has to match.
  const std::vector<Fall> faelle = {
      {"../einstellungen.json", 400, "Ungültiger Name der Sicherung."},
      {"../Sicherung/" + taeglich(0), 400, "Ungültiger Name der Sicherung."},
      {"notizen.json", 400, "Ungültiger Name der Sicherung."},
      {taeglich(0) + "\n", 400, "Ungültiger Name der Sicherung."},
      {"lokale-daten-2026-1-01.json", 400, "Ungültiger Name der Sicherung."},
      {"lokale-daten-1999-01-01.json", 404, "Diese Sicherung gibt es nicht."},
      {taeglich(1), 422, "Die Sicherung ist nicht lesbar."},
      {taeglich(2), 422, "Die Sicherung ist nicht lesbar."},
      {"lokale-daten-2000-01-01.json", 422, "Die Sicherung ist nicht lesbar."},
  };
  for (const Fall& fall : faelle) {
    SCOPED_TRACE(fall.datei);
    // Encoding carries slashes and the line break to the server as part of the value; a raw line
    // break would cut the request line short.
    const Antwort holen = get(port(), std::string(WEG) + "?datei=" + prozent_kodiert(fall.datei));
    EXPECT_EQ(holen.status, fall.status) << holen.koerper;
    EXPECT_EQ(als_json(holen), (json{{"error", fall.text}}));
  }
  const json geholt = als_json(get(port(), std::string(WEG) + "?datei=" + taeglich(3)));
  EXPECT_EQ(geholt["daten"], (json{{"marker::alt", "[1,1]"}, {"teams", "[]"}}));
  EXPECT_EQ(geholt["datei"], taeglich(3));
  EXPECT_EQ(geholt["szenen"], 2);
  EXPECT_EQ(geholt["art"], "fieldreel-lokale-daten");
}

TEST_F(AbnahmeSicherung, FremdeAnfragenBekommen403) {
  ablegen(taeglich(1), sicherung_text(1));
  // The Host header is the right one, so in the first three requests the sender's address is what
  // sets them apart from the interface.
  const std::string host = "Host: 127.0.0.1:" + std::to_string(port()) + "\r\n";
  const std::string koerper = speichern_koerper({{"marker::A", "[1]"}}, "hand").dump();
  const std::vector<std::string> anfragen = {
      "GET /api/sicherung/lokal HTTP/1.1\r\n" + host + "\r\n",
      "GET /api/sicherung/lokal?datei=" + taeglich(1) + " HTTP/1.1\r\n" + host + "\r\n",
      "POST /api/sicherung/lokal HTTP/1.1\r\n" + host + "Content-Type: application/json\r\nContent-Length: " +
          std::to_string(koerper.size()) + "\r\n\r\n" + koerper,
  };
  for (const std::string& anfrage : anfragen) {
    SCOPED_TRACE(anfrage.substr(0, anfrage.find('\r')));
    const Antwort antwort = senden_von("127.0.0.2", port(), anfrage);
    EXPECT_EQ(antwort.status, 403) << antwort.roh;
    EXPECT_EQ(als_json(antwort), (json{{"error", "Nur für die eigene Oberfläche."}}));
  }
  // From here, but not as the page sends JSON: the origin rules refuse it before the route.
  {
    // Browsers let any page post text/plain across origins without a preflight, which is why the
    // content type matters even from this computer.
    const std::string anfrage = "POST /api/sicherung/lokal HTTP/1.1\r\n" + host +
                                "Content-Type: text/plain\r\nContent-Length: " + std::to_string(koerper.size()) +
                                "\r\n\r\n" + koerper;
    const Antwort antwort = senden(port(), anfrage);
    EXPECT_EQ(antwort.status, 403) << antwort.roh;
    EXPECT_EQ(als_json(antwort), (json{{"error", "Nur für die eigene Oberfläche."}}));
  }
  // Either POST would have written today's file had it got through.
  EXPECT_EQ(ordner_inhalt(ordner()), (std::set<std::string>{taeglich(1)}));
}

TEST_F(AbnahmeSicherung, GleichzeitigeSicherungenHinterlassenEineGanzeDatei) {
  // Saves that arrive together: each writes the same target through the same
  // temporary name, so only the lock keeps their bytes apart.
  constexpr std::size_t SENDER = 8;
  std::vector<json> staende;
  for (std::size_t s = 0; s < SENDER; ++s) {
    json daten = {{"marker::A", "[1]"}};
    // Both the letter and the length depend on the sender: the first writes 40 times a, the last
    // 47 times h. Their data differs by 7 * 20000 = 140000 bytes, so mixed bytes or a leftover
    // tail of a longer save cannot pass for one of the states.
    for (int i = 0; i < 20000; ++i) daten["eintrag" + std::to_string(i)] = std::string(40 + s, 'a' + s);
    staende.push_back(daten);
  }
  for (int runde = 0; runde < 3; ++runde) {
    SCOPED_TRACE(runde);
    std::vector<int> status(SENDER, 0);
    std::vector<std::thread> faeden;
    for (std::size_t i = 0; i < SENDER; ++i) {
      // i is captured by copy because the loop moves on while the threads run. Each thread writes
      // its own element of the presized vector, so status needs no lock.
      faeden.emplace_back([&, i] { status[i] = speichern(speichern_koerper(staende[i], "aenderung")).status; });
    }
    // Joining comes before the checks: the threads hold references to status and staende, and the
    // file is final only once the last save has been answered.
    for (std::thread& faden : faeden) faden.join();
    EXPECT_EQ(status, std::vector<int>(SENDER, 200));
    EXPECT_EQ(ordner_inhalt(ordner()), (std::set<std::string>{taeglich(0)}));
    const json datei = datei_json(taeglich(0));
    ASSERT_FALSE(datei.is_discarded());
    // Which save lands last is open, so any of the eight states is right, but it must match one of
    // them completely.
    EXPECT_NE(std::find(staende.begin(), staende.end(), datei["daten"]), staende.end());
  }
}

}  // namespace
}  // namespace fieldreel::test
