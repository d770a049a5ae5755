// The render request check as a whole: the fixed order of the checks and their
// exact answers, the file form and the games form, and what an accepted request
// becomes.

#include <functional>

#include "anfrage_umgebung.hpp"
#include "render/anfrage_form.hpp"
#include "render/begleitdateien.hpp"

namespace fieldreel::test {
namespace {

using jobs::Faehigkeiten;

// Everything on, so the checks themselves are visible.
constexpr Faehigkeiten ALLES{.musik = true};

// The tests compare whole bodies against this object, so an additional key in an answer fails them
// just as a wrong text does.
json fehler(const std::string& text) { return json{{"error", text}}; }
json fehler(const std::string& text, const std::string& code) { return json{{"error", text}, {"fehlerCode", code}}; }

// One row of the games-form table. A function edits the request because some cases must erase keys
// or reach into nested lists, which a plain merge cannot do. The name becomes part of the test's
// name, so it has to be unique within the table and made of letters and digits.
struct Fall {
  const char* name;
  std::function<void(json&)> aendern;  // applied to a valid games-form request with one game
  int status;
  json koerper;
  // GoogleTest finds this by argument-dependent lookup and prints the case name instead of the raw
  // bytes of the struct when a case fails.
  friend void PrintTo(const Fall& fall, std::ostream* aus) { *aus << fall.name; }
};

class SpieleForm : public AnfrageUmgebung, public ::testing::WithParamInterface<Fall> {};

// Starts from a request that is valid as it stands, so the only faults are those the case adds.
// Where a case adds two, the answer shows which check runs first.
TEST_P(SpieleForm, ErsterFehlerMitGenauerAntwort) {
  json anfrage = spiele_anfrage("spiel", 1);
  GetParam().aendern(anfrage);
  const HandlerAntwort antwort = antwort_von(pruefe(anfrage, ALLES));
  EXPECT_EQ(antwort.status, GetParam().status);
  EXPECT_EQ(antwort.koerper, GetParam().koerper);
}

// Only the list of games is taken from the built request. Its umfang is dropped, so a case that
// needs "wettbewerb" must set it itself.
json spiele_mit(std::size_t spiele, std::size_t dateien) { return AnfrageUmgebung::spiele_anfrage("wettbewerb", spiele, dateien)["spiele"]; }

const std::string UMFANG_TEXT = "umfang muss \"spiel\" oder \"wettbewerb\" sein.";
const std::string SPIELE_TEXT = "Ein Zusammenschnitt umfasst 1 bis 30 Spiele.";

// Cases with a single fault pin the wording; those with two pin the order. The expected sequence
// is umfang, number of games, typen and zwischentitel, szenenIds, the shape of games and files,
// the total of files, their existence, sponsor, then music. A file without markers is malformed
// (400), but one without src counts as not found (404) with an empty name.
INSTANTIATE_TEST_SUITE_P(
    Reihenfolge, SpieleForm,
    ::testing::Values(
        Fall{"UmfangFehlt", [](json& a) { a.erase("umfang"); }, 400, fehler(UMFANG_TEXT)},
        Fall{"UmfangFalschVor31Spielen",
             [](json& a) {
               // Two faults at once: the capital letter makes umfang invalid, and 31 games exceed
               // the limit of 30. The umfang text must win, which also shows that the comparison
               // is case-sensitive.
               a["umfang"] = "Spiel";
               a["spiele"] = spiele_mit(31, 1);
             },
             400, fehler(UMFANG_TEXT)},
        Fall{"EinunddreissigSpiele",
             [](json& a) {
               // With a valid umfang that permits several games, the count of 31 is the only fault
               // left. Under "spiel" the rule of exactly one game would be broken as well.
               a["umfang"] = "wettbewerb";
               a["spiele"] = spiele_mit(31, 1);
             },
             400, fehler(SPIELE_TEXT)},
        Fall{"LeereSpieleliste", [](json& a) { a["spiele"] = json::array(); }, 400, fehler(SPIELE_TEXT)},
        Fall{"SpieleKeineListe", [](json& a) { a["spiele"] = json::object(); }, 400, fehler(SPIELE_TEXT)},
        Fall{"SpielMitZweiSpielen", [](json& a) { a["spiele"] = spiele_mit(2, 1); }, 400,
             fehler("Ein Spiel-Zusammenschnitt umfasst genau ein Spiel.")},
        Fall{"TypenLeer", [](json& a) { a["typen"] = json::array(); }, 400, fehler("typen ist ungültig.")},
        Fall{"TypenUnbekannt", [](json& a) { a["typen"] = {"tor", "anpfiff"}; }, 400, fehler("typen ist ungültig.")},
        Fall{"TypenText", [](json& a) { a["typen"] = "tor"; }, 400, fehler("typen ist ungültig.")},
        Fall{"ZwischentitelUnbekannt", [](json& a) { a["zwischentitel"] = "Einblendung"; }, 400,
             fehler("zwischentitel ist ungültig.")},
        Fall{"SzenenVorDateien",
             [](json& a) {
               // Both lists are empty, and the answer must name the scenes: they are checked
               // before the files of a game are looked at.
               a["szenenIds"] = json::array();
               a["spiele"][0]["dateien"] = json::array();
             },
             400, fehler("szenenIds ist ungültig (1 bis 200 Szenen).")},
        Fall{"SpielOhneDateien", [](json& a) { a["spiele"][0]["dateien"] = json::array(); }, 400,
             fehler("Jedes Spiel braucht mindestens eine Datei.")},
        Fall{"SpielKeinObjekt", [](json& a) { a["spiele"][0] = "A.mp4"; }, 400,
             fehler("Jedes Spiel braucht mindestens eine Datei.")},
        Fall{"DateiOhneMarkers", [](json& a) { a["spiele"][0]["dateien"][0].erase("markers"); }, 400,
             fehler("Jede Datei braucht src und markers.")},
        Fall{"DateiKeinObjekt", [](json& a) { a["spiele"][0]["dateien"][0] = "A.mp4"; }, 400,
             fehler("Jede Datei braucht src und markers.")},
        Fall{"EinundsechzigDateienVorSuche",
             [](json& a) {
               // Three games of 20 files make 60, which is exactly the limit, and the file pushed
               // onto the third game makes 61. Two of the names do not exist, yet the answer is
               // 400 and not 404, so the total is checked before any file is searched for.
               a["umfang"] = "wettbewerb";
               a["spiele"] = spiele_mit(3, 20);
               a["spiele"][2]["dateien"].push_back({{"src", "fehlt.mp4"}, {"markers", json::array()}});
               a["spiele"][0]["dateien"][0]["src"] = "fehlt.mp4";
             },
             400, fehler("Ein Zusammenschnitt umfasst 1 bis 60 Dateien.")},
        Fall{"DateiFehlt",
             [](json& a) { a["spiele"][0]["dateien"].push_back({{"src", "C:\\Videos\\fehlt.mp4"}, {"markers", json::array()}}); },
             404,
             json{{"error", "Video nicht gefunden: fehlt.mp4"}, {"fehlerCode", "quelle_fehlt"}, {"datei", "fehlt.mp4"}}},
        Fall{"DateiOhneSrc", [](json& a) { a["spiele"][0]["dateien"][0].erase("src"); }, 404,
             json{{"error", "Video nicht gefunden: "}, {"fehlerCode", "quelle_fehlt"}, {"datei", ""}}},
        Fall{"DateiIstOrdner", [](json& a) { a["spiele"][0]["dateien"][0]["src"] = "x/.."; }, 404,
             json{{"error", "Video nicht gefunden: .."}, {"fehlerCode", "quelle_fehlt"}, {"datei", ".."}}},
        Fall{"SponsorNachDateien",
             [](json& a) {
               // The sponsor value is invalid too, but the missing file is reported, so the 404 of
               // the file search comes before the sponsor check.
               a["spiele"][0]["dateien"][0]["src"] = "fehlt.mp4";
               a["sponsor"] = "x";
             },
             404,
             json{{"error", "Video nicht gefunden: fehlt.mp4"}, {"fehlerCode", "quelle_fehlt"}, {"datei", "fehlt.mp4"}}},
        Fall{"SponsorVorMusik",
             [](json& a) {
               // Both values have the wrong type. The sponsor code in the answer shows that music
               // is checked after it.
               a["sponsor"] = 5;
               a["musik"] = "x";
             },
             400, fehler("Die Sponsor-Angaben sind ungültig.", "sponsor_ungueltig")},
        Fall{"MusikUngueltig", [](json& a) { a["musik"] = json{{"trackId", "x"}}; }, 400,
             fehler("Die Musik-Angaben sind unvollständig.", "musik_ungueltig")}),
    [](const ::testing::TestParamInfo<Fall>& info) { return std::string(info.param.name); });

// Unlike Fall, a row here is plain data: each case only adds or replaces top-level keys, and each
// expects status 400 with an error text and no fehlerCode.
struct Fall2006 {
  const char* name;
  json zusatz;  // merged into a valid games-form request ("spiel", one game)
  const char* text;
  friend void PrintTo(const Fall2006& fall, std::ostream* aus) { *aus << fall.name; }
};

class Auftrag2006 : public AnfrageUmgebung, public ::testing::WithParamInterface<Fall2006> {};

TEST_P(Auftrag2006, ErsterFehler) {
  json anfrage = spiele_anfrage("spiel", 1);
  // The merge is shallow: a key in zusatz replaces the whole value of the same name.
  // PersoenlichWettbewerb relies on this to turn "spiel" into "wettbewerb".
  anfrage.update(GetParam().zusatz);
  const HandlerAntwort antwort = antwort_von(pruefe(anfrage, ALLES));
  EXPECT_EQ(antwort.status, 400);
  EXPECT_EQ(antwort.koerper, fehler(GetParam().text));
}

// A well-formed UUID. SpielerMitZusatz appends one character to it, so a check that matched only
// the beginning would wrongly accept the value.
const std::string SPIELER = "3b9e2f7a-1c2d-4e5f-8a9b-0c1d2e3f4a5b";
// One character over the limit of 100 for a scene id.
const std::string LANG_101(101, 'x');
// Repeats a whole string, because the fill constructor of std::string repeats a single char and
// "ä" takes two bytes in UTF-8.
std::string mal(const std::string& text, std::size_t n) {
  std::string ergebnis;
  for (std::size_t i = 0; i < n; ++i) ergebnis += text;
  return ergebnis;
}

// The ids are distinct, s0 to s(n-1), so a case about the number of scenes does not depend on how
// repeated ids are treated.
json viele_ids(std::size_t n) {
  json ids = json::array();
  for (std::size_t i = 0; i < n; ++i) ids.push_back("s" + std::to_string(i));
  return ids;
}

// Yields n distinct, well-formed UUIDs. The index fills the last group, padded to twelve digits: 7
// becomes 000000000007. No files are created for them, so they suit checks of form and number
// only.
json viele_fotos(std::size_t n) {
  json ids = json::array();
  for (std::size_t i = 0; i < n; ++i) {
    // A UUID text has 36 characters and needs 37 bytes with its terminator, so 40 are enough while
    // the index has at most twelve digits.
    char text[40];
    std::snprintf(text, sizeof text, "00000000-0000-4000-8000-%012zu", i);
    ids.push_back(text);
  }
  return ids;
}

INSTANTIATE_TEST_SUITE_P(
    Reihenfolge, Auftrag2006,
    ::testing::Values(
        Fall2006{"SzenenLeer", {{"szenenIds", json::array()}}, "szenenIds ist ungültig (1 bis 200 Szenen)."},
        Fall2006{"Szenen201", {{"szenenIds", viele_ids(201)}}, "szenenIds ist ungültig (1 bis 200 Szenen)."},
        Fall2006{"SzeneLeererText", {{"szenenIds", {"a", ""}}}, "szenenIds ist ungültig (1 bis 200 Szenen)."},
        Fall2006{"SzeneZuLang", {{"szenenIds", {LANG_101}}}, "szenenIds ist ungültig (1 bis 200 Szenen)."},
        Fall2006{"SzeneKeinText", {{"szenenIds", {1}}}, "szenenIds ist ungültig (1 bis 200 Szenen)."},
        Fall2006{"SzenenVorPersoenlich", {{"szenenIds", "a"}, {"persoenlich", "ja"}},
                 "szenenIds ist ungültig (1 bis 200 Szenen)."},
        Fall2006{"PersoenlichText", {{"persoenlich", "ja"}}, "persoenlich ist ungültig."},
        Fall2006{"SpielerKeinUuid", {{"spielerId", "3b9e2f7a1c2d4e5f8a9b0c1d2e3f4a5b"}}, "spielerId ist ungültig."},
        Fall2006{"SpielerMitZusatz", {{"spielerId", SPIELER + "x"}}, "spielerId ist ungültig."},
        Fall2006{"PersoenlichOhneSzenen", {{"persoenlich", true}}, "Ein persönlicher Zusammenschnitt braucht die gewählten Szenen."},
        Fall2006{"PersoenlichWettbewerb", {{"persoenlich", true}, {"umfang", "wettbewerb"}, {"szenenIds", {"a"}}},
                 "Ein persönlicher Zusammenschnitt umfasst genau ein Spiel."},
        Fall2006{"FotosKeinObjekt", {{"fotos", json::array()}}, "fotos ist ungültig."},
        Fall2006{"FotoArtUnbekannt", {{"fotos", {{"art", "alle"}}}}, "fotos ist ungültig."},
        Fall2006{"FotoOhneArt", {{"fotos", json::object()}}, "fotos ist ungültig."},
        Fall2006{"VorspannKeinUuid", {{"fotos", {{"art", "rahmen"}, {"vorspann", "x"}}}}, "fotos.vorspann ist ungültig."},
        Fall2006{"AbspannKeinUuid", {{"fotos", {{"art", "rahmen"}, {"abspann", 7}}}}, "fotos.abspann ist ungültig."},
        Fall2006{"ZwischenKeinUuid", {{"fotos", {{"art", "zwischen"}, {"zwischen", {FOTO_A, "x"}}}}},
                 "fotos.zwischen ist ungültig."},
        Fall2006{"ZwischenOhneArt", {{"fotos", {{"art", "rahmen"}, {"zwischen", {FOTO_A}}}}},
                 "Fotos zwischen den Szenen nur mit „Auch zwischen den Szenen“."},
        Fall2006{"PersoenlichZwischen",
                 {{"persoenlich", true}, {"szenenIds", {"a"}}, {"fotos", {{"art", "zwischen"}, {"zwischen", {FOTO_A}}}}},
                 "Im persönlichen Zusammenschnitt nur ein Foto als Vor- und Abspann."},
        Fall2006{"PfadeKeinObjekt", {{"fotos", {{"art", "rahmen"}, {"pfade", "x"}, {"zeiten", 1}}}}, "fotos.pfade ist ungültig."},
        Fall2006{"ZeitenKeinObjekt", {{"fotos", {{"art", "rahmen"}, {"zeiten", 1}, {"spiele", 1}}}}, "fotos.zeiten ist ungültig."},
        Fall2006{"SpieleKeinObjekt", {{"fotos", {{"art", "rahmen"}, {"spiele", 1}}}}, "fotos.spiele ist ungültig."},
        Fall2006{"EinundzwanzigFotos", {{"fotos", {{"art", "zwischen"}, {"zwischen", viele_fotos(21)}}}},
                 "Höchstens 20 Fotos je Zusammenschnitt."}),
    [](const ::testing::TestParamInfo<Fall2006>& info) { return std::string(info.param.name); });

TEST_F(AnfrageUmgebung, SzenenIdsZaehlenZeichenNichtBytes) {
  json anfrage = spiele_anfrage("spiel", 1);
  // The braces around a single value make a JSON array with one element, so this is a list holding
  // one id.
  anfrage["szenenIds"] = {mal("ä", 100)};  // 200 bytes, 100 characters
  EXPECT_TRUE(std::holds_alternative<jobs::RenderAuftrag>(pruefe(anfrage, ALLES)));
  anfrage["szenenIds"] = {mal("ä", 101)};
  EXPECT_EQ(antwort_von(pruefe(anfrage, ALLES)).koerper, fehler("szenenIds ist ungültig (1 bis 200 Szenen)."));
  // 200 scenes are still accepted. The table above has the matching refusal with 201.
  anfrage["szenenIds"] = viele_ids(200);
  EXPECT_TRUE(std::holds_alternative<jobs::RenderAuftrag>(pruefe(anfrage, ALLES)));
}

// The request names 22 photos: 18 generated ones, FOTO_A twice between the scenes and once as
// vorspann, and FOTO_B as abspann. If repeats counted, the limit of 20 would refuse it with a text
// and no code.
TEST_F(AnfrageUmgebung, GleichesFotoZaehltEinmal) {
  json anfrage = spiele_anfrage("wettbewerb", 1);
  json zwischen = viele_fotos(18);
  zwischen.push_back(FOTO_A);
  zwischen.push_back(FOTO_A);
  anfrage["fotos"] = {{"art", "zwischen"}, {"vorspann", FOTO_A}, {"abspann", FOTO_B}, {"zwischen", zwischen}};
  // 20 distinct ids: passes the form check and fails only at the prepared files.
  const HandlerAntwort antwort = antwort_von(pruefe(anfrage, ALLES));
  // value() falls back to an empty string when the key is absent, so a refusal of another kind
  // shows up as a failed comparison and not as an exception.
  EXPECT_EQ(antwort.koerper.value("fehlerCode", ""), "foto_fehlt");
  // None of the photos is on disk, yet FOTO_A is the one named and not FOTO_B or a generated id.
  // The vorspann is therefore the one reported.
  EXPECT_EQ(antwort.koerper.value("foto", ""), FOTO_A);
}

TEST_F(AnfrageUmgebung, KoerperOhneObjekt) {
  // Values that are valid JSON but no object, handed over already parsed. They get the same answer
  // as text that does not parse.
  for (const json& koerper : {json::array({1, 2}), json("x"), json(nullptr), json(3)}) {
    const HandlerAntwort antwort = antwort_von(pruefe(koerper));
    EXPECT_EQ(antwort.status, 400);
    EXPECT_EQ(antwort.koerper, fehler("Ungültiges JSON.")) << koerper.dump();
  }
  // The raw text entry point: empty, cut off, malformed, and finally a text that parses but holds
  // an array.
  for (const char* text : {"", "{", "{\"src\": }", "[1, 2]"}) {
    const HandlerAntwort antwort = antwort_von(jobs::pruefe_render_anfrage_text(text, orte()));
    EXPECT_EQ(antwort.status, 400);
    EXPECT_EQ(antwort.koerper, fehler("Ungültiges JSON.")) << text;
  }
}

// src is a json value so that a case can send null. A null text means only the status is compared,
// as for the name with an embedded NUL.
struct DateiFall {
  json src;
  const char* text;  // the text in the answer
};

// The file form repeats src in the error as it was sent, folders included, and adds neither
// fehlerCode nor datei. The games form instead names only the last part of the path. The NUL case
// passes its length of 7 explicitly; without it the string would end at "A.mp4", which exists, and
// the request would be accepted.
TEST_F(AnfrageUmgebung, DateiFormNichtGefunden) {
  const std::vector<DateiFall> faelle{
      {"fehlt.mp4", "Video nicht gefunden: fehlt.mp4"},
      {"/tmp/Videos/fehlt.mp4", "Video nicht gefunden: /tmp/Videos/fehlt.mp4"},
      {"", "Video nicht gefunden: "},
      {nullptr, "Video nicht gefunden: "},
      {"Videos/", "Video nicht gefunden: Videos/"},
      {"..", "Video nicht gefunden: .."},
      {std::string("A.mp4\0x", 7), nullptr},
  };
  for (const auto& fall : faelle) {
    json anfrage = datei_anfrage("");
    // Set afterwards because datei_anfrage takes a string and could not carry null.
    anfrage["src"] = fall.src;
    const HandlerAntwort antwort = antwort_von(pruefe(anfrage, ALLES));
    EXPECT_EQ(antwort.status, 404) << fall.src.dump();
    if (fall.text) {
      EXPECT_EQ(antwort.koerper, fehler(fall.text));
    }
  }
  // A missing key is a separate case from null. With neither src nor spiele in the body, the
  // request is still answered as a file form.
  json ohne_src = datei_anfrage("");
  ohne_src.erase("src");
  EXPECT_EQ(antwort_von(pruefe(ohne_src)).koerper, fehler("Video nicht gefunden: "));
}

TEST_F(AnfrageUmgebung, NurDerLetzteNamensteilZaehlt) {
  // A file outside the video folder with the same path is never used.
  lege_an(wurzel_ / "draussen" / "geheim.mp4", "x");
  // The file exists at exactly this path. Only its name is looked up in the video folder, and
  // there is no geheim.mp4 there.
  EXPECT_EQ(antwort_von(pruefe(datei_anfrage((wurzel_ / "draussen" / "geheim.mp4").string()))).status, 404);
  EXPECT_EQ(antwort_von(pruefe(datei_anfrage("../draussen/geheim.mp4"))).status, 404);
  // Four spellings that end in the same name and must lead to the same recording. The backslash
  // counts as a separator on every platform, because a request may carry a Windows path.
  for (const char* src : {"A.mp4", "C:\\Videos\\A.mp4", "/irgendwo/A.mp4", "../../A.mp4"}) {
    const auto auftrag = auftrag_von(pruefe(datei_anfrage(src)));
    // Stops the test here if the list is empty, since the next line reads its first element.
    ASSERT_EQ(auftrag.quellen.size(), 1u) << src;
    EXPECT_EQ(auftrag.quellen[0], videos() / "A.mp4") << src;
  }
}

// The presence of src alone selects the file form. The 40 games would break the limit of 30 and
// the rule of one game, so acceptance proves that spiele is not checked at all, and umfang is not
// carried over either.
TEST_F(AnfrageUmgebung, SrcUndSpieleIstDateiForm) {
  json anfrage = spiele_anfrage("spiel", 40);  // invalid as a games form
  anfrage["src"] = "B.mp4";
  const auto auftrag = auftrag_von(pruefe(anfrage));
  EXPECT_EQ(auftrag.form, jobs::AnfrageForm::datei);
  EXPECT_EQ(auftrag.quellen, std::vector<fs::path>{videos() / "B.mp4"});
  EXPECT_FALSE(auftrag.umfang.has_value());
}

// The label is rebuilt from the file name without its extension and groupName, and it replaces the
// matchLabel that was sent. The request is otherwise handed on with its logos.
TEST_F(AnfrageUmgebung, AngenommeneDateiForm) {
  json anfrage = datei_anfrage("A.mp4");
  anfrage["matchLabel"] = "vom Client";
  anfrage["groupId"] = "g1";
  anfrage["groupName"] = "U17";
  anfrage["logos"] = {{"home", "x"}};
  const auto auftrag = auftrag_von(pruefe(anfrage));
  EXPECT_EQ(auftrag.label, "A – U17");
  EXPECT_EQ(auftrag.anfrage["matchLabel"], "A – U17");
  EXPECT_EQ(auftrag.anfrage["logos"], anfrage["logos"]);
  EXPECT_EQ(auftrag.musik, jobs::MusikArt::ohne);
  EXPECT_FALSE(auftrag.sponsor_ordner.has_value());
  EXPECT_TRUE(ist_uuid_text(auftrag.job_id));
  // In the 8-4-4-4-12 layout the third group starts at index 14 (8 + 1 + 4 + 1) and holds the
  // version digit, here 4. The fourth group starts at 19, and its first digit must be 8, 9, a or
  // b. Both digits are checked because the id has to be a random UUID, in lower case.
  EXPECT_EQ(auftrag.job_id[14], '4');
  EXPECT_NE(std::string("89ab").find(auftrag.job_id[19]), std::string::npos);
  // Checking the same request again must give a new id, so the id cannot be derived from the
  // content.
  EXPECT_NE(auftrag.job_id, auftrag_von(pruefe(anfrage)).job_id);
  // The render reads the request as the check left it, not as it was sent.
  EXPECT_EQ(auftrag.einzel.match_label, "A – U17");
  EXPECT_EQ(auftrag.einzel.gruppe, "g1");
  EXPECT_EQ(auftrag.einzel.logo_heim_adresse, "x");
  // Only the home logo was sent. The other one stays unset and does not become an empty string.
  EXPECT_FALSE(auftrag.einzel.logo_gast_adresse.has_value());
  // gespeichert leaves out the logos but must still contain whatever the licence sidecar is built
  // from, so both sources have to give the same result.
  EXPECT_EQ(render::lizenz_sidecar_daten(auftrag.einzel.gespeichert, {}, 0),
            render::lizenz_sidecar_daten(auftrag.anfrage, {}, 0));
  EXPECT_FALSE(auftrag.einzel.gespeichert.contains("logos"));
}

// Files are collected game by game in the order of the request, and duplicates stay: A, then B,
// then A again. Removing the repeat would lose a source that a later file entry refers to.
TEST_F(AnfrageUmgebung, AngenommeneSpieleForm) {
  json anfrage = spiele_anfrage("wettbewerb", 2, 1);
  anfrage["spiele"][1]["dateien"][0]["src"] = "Videos\\B.mp4";
  anfrage["spiele"][1]["dateien"].push_back({{"src", "A.mp4"}, {"markers", json::array()}});
  // The spaces around the title must be gone from the label, which joins the title and groupName.
  anfrage["titelOben"] = " Kreispokal ";
  anfrage["groupName"] = "U17";
  const auto auftrag = auftrag_von(pruefe(anfrage, ALLES));
  EXPECT_EQ(auftrag.form, jobs::AnfrageForm::spiele);
  EXPECT_EQ(auftrag.quellen, (std::vector<fs::path>{videos() / "A.mp4", videos() / "B.mp4", videos() / "A.mp4"}));
  EXPECT_EQ(auftrag.umfang, "wettbewerb");
  EXPECT_EQ(auftrag.anfrage["matchLabel"], "Kreispokal – U17");
}

TEST_F(AnfrageUmgebung, PersoenlicheSpieleFormBekommtPraefix) {
  json anfrage = spiele_anfrage("spiel", 1);
  anfrage["persoenlich"] = true;
  anfrage["szenenIds"] = {"a"};
  // The label takes the lower title line but drops the part after the middle dot, so the date
  // disappears and the personal prefix is put in front.
  anfrage["spiele"][0]["titel"]["unten"] = "FC A – FC B · 12.10.25";
  EXPECT_EQ(auftrag_von(pruefe(anfrage, ALLES)).label, "Deine Highlights · FC A – FC B");
}

// Own music is checked against the stored imports before anything else about
// it: a removed file is 404, a start too close to the song's end is invalid.
TEST_F(AnfrageUmgebung, EigeneMusikWirdGeprueft) {
  const json gueltig = eigene_musik_ablegen();
  struct Fall {
    const char* grund;
    json musik;
    int status;
    const char* code;
  };
  json zu_spaet = gueltig;
  // The stored import lasts 30.0 s, so 29.5 is exactly the length minus 0.5 s. That boundary value
  // itself is already refused.
  zu_spaet["start_s"] = 29.5;
  json entfernt = gueltig;
  // A well-formed hash for which nothing is stored, so it fails at the lookup (404) and not at the
  // form (400).
  entfernt["sha256"] = std::string(64, 'e');
  json ohne_rechte = gueltig;
  ohne_rechte.erase("rechte_bestaetigt_am");
  const Fall faelle[] = {
      {"start at the length - 0.5 s", zu_spaet, 400, "musik_ungueltig"},
      {"no stored import", entfernt, 404, "musik_eigen_fehlt"},
      {"no rights confirmation", ohne_rechte, 400, "musik_ungueltig"},
  };
  for (const Fall& fall : faelle) {
    json anfrage = datei_anfrage("A.mp4");
    anfrage["musik"] = fall.musik;
    const HandlerAntwort antwort = antwort_von(pruefe(anfrage, ALLES));
    EXPECT_EQ(antwort.status, fall.status) << fall.grund;
    EXPECT_EQ(antwort.koerper.value("fehlerCode", ""), fall.code) << fall.grund;
  }
  // Only the audio file is deleted and its JSON record stays. The record alone must not be enough
  // to accept the music.
  const fs::path datei = orte().get_musik_eigen_dir(Anlegen::nein) / (gueltig["sha256"].get<std::string>() + ".m4a");
  fs::remove(datei);
  json anfrage = datei_anfrage("A.mp4");
  anfrage["musik"] = gueltig;
  const HandlerAntwort antwort = antwort_von(pruefe(anfrage, ALLES));
  EXPECT_EQ(antwort.status, 404) << "the file removed after its import";
  EXPECT_EQ(antwort.koerper.value("error", ""),
            "Die eigene Musikdatei liegt nicht mehr auf diesem Rechner – bitte im Musik-Fenster neu wählen.");
}

// Parts this build cannot render are refused after every other check, never accepted.
TEST_F(AnfrageUmgebung, NochNichtVerfuegbaresWirdAbgelehnt) {
  // The track id and the hash are in upper case on purpose: the accepted request further down must
  // hold them in lower case.
  const json musik{{"trackId", "3B9E2F7A-1C2D-4E5F-8A9B-0C1D2E3F4A5B"},
                   {"quelle", {{"url", "https://konto.r2.cloudflarestorage.com/t.m4a"}, {"groesse", 100}, {"sha256", std::string(64, 'A')}}},
                   {"analyse", json::object()},
                   {"credit", {{"credit_text", "Musik: X"}}}};
  // The logo and the photo must be on disk before the requests that name them are checked, or
  // these would fail as missing files.
  logo(LOGO_A);
  foto(FOTO_A);

  struct Fall {
    json anfrage;
    Faehigkeiten faehig;
    const char* code;
  };
  json mit_musik = datei_anfrage("A.mp4");
  mit_musik["musik"] = musik;
  json mit_eigener_musik = datei_anfrage("A.mp4");
  mit_eigener_musik["musik"] = eigene_musik_ablegen();
  json mit_sponsor = datei_anfrage("A.mp4");
  mit_sponsor["sponsor"] = {{"vorspann", {{"name", "Bäckerei"}, {"logo", (orte().get_sponsoren_dir() / (std::string(LOGO_A) + ".png")).string()}}}};
  json mit_foto = spiele_anfrage("spiel", 1);
  mit_foto["fotos"] = {{"art", "rahmen"}, {"vorspann", FOTO_A}, {"pfade", {{FOTO_A, (orte().get_fotos_dir() / (std::string(FOTO_A) + ".jpg")).string()}}}};
  json sponsor_mit_musik = mit_musik;
  sponsor_mit_musik["sponsor"] = mit_sponsor["sponsor"];

  // The second member is a default Faehigkeiten, without music. The same two requests are accepted
  // below with ALLES, so the missing ability is the only reason for these refusals.
  const std::vector<Fall> faelle{
      {mit_musik, {}, jobs::CODE_MUSIK_NICHT_VERFUEGBAR},
      {mit_eigener_musik, {}, jobs::CODE_MUSIK_NICHT_VERFUEGBAR},
  };
  for (const auto& fall : faelle) {
    const HandlerAntwort antwort = antwort_von(pruefe(fall.anfrage, fall.faehig));
    EXPECT_EQ(antwort.status, 400) << fall.code;
    EXPECT_EQ(antwort.koerper.value("fehlerCode", ""), fall.code);
    // The wording is left open here; only the code is fixed, and the text must not be empty.
    EXPECT_FALSE(antwort.koerper.value("error", "").empty());
  }

  // With the renderers in place the same requests pass, normalised.
  const auto mit_musik_auftrag = auftrag_von(pruefe(mit_musik, ALLES));
  EXPECT_EQ(mit_musik_auftrag.musik, jobs::MusikArt::bibliothek);
  EXPECT_EQ(mit_musik_auftrag.anfrage["musik"]["trackId"], "3b9e2f7a-1c2d-4e5f-8a9b-0c1d2e3f4a5b");
  EXPECT_EQ(mit_musik_auftrag.anfrage["musik"]["quelle"]["sha256"], std::string(64, 'a'));
  // The request had no sync entry, so these are the defaults the check fills in.
  EXPECT_EQ(mit_musik_auftrag.anfrage["musik"]["sync"], (json{{"ziel", "takt"}, {"spielraum", "normal"}}));
  const auto mit_eigener_musik_auftrag = auftrag_von(pruefe(mit_eigener_musik, ALLES));
  EXPECT_EQ(mit_eigener_musik_auftrag.musik, jobs::MusikArt::eigen);
  EXPECT_TRUE(mit_eigener_musik_auftrag.eigene_musik_datei.has_value());
  // Photo and sponsor cards of the games form render with every build; the
  // renderer learns the checked photo files and the logos' folder.
  json spiele_mit_karten = mit_foto;
  // This request is checked without ALLES, which shows that photo and sponsor cards do not depend
  // on the music ability, alone or together.
  spiele_mit_karten["sponsor"] = mit_sponsor["sponsor"];
  const auto karten_auftrag = auftrag_von(pruefe(spiele_mit_karten));
  EXPECT_EQ(karten_auftrag.form, jobs::AnfrageForm::spiele);
  EXPECT_EQ(karten_auftrag.anfrage["fotos"]["pfade"][FOTO_A],
            fs::canonical(orte().get_fotos_dir() / (std::string(FOTO_A) + ".jpg")).string());
  EXPECT_EQ(karten_auftrag.sponsor_ordner, fs::canonical(orte().get_sponsoren_dir()));
  // Sponsor cards and the board logo need nothing beyond this build: the
  // renderer learns the folder the logos were checked in.
  const auto mit_sponsor_auftrag = auftrag_von(pruefe(mit_sponsor));
  // Compared in canonical form, because the temporary folder may itself be reached through a
  // symbolic link.
  EXPECT_EQ(mit_sponsor_auftrag.sponsor_ordner, fs::canonical(orte().get_sponsoren_dir()));
  EXPECT_EQ(mit_sponsor_auftrag.einzel.sponsor_ordner, fs::canonical(orte().get_sponsoren_dir()));
  EXPECT_EQ(mit_sponsor_auftrag.einzel.sponsor["vorspann"]["name"], "Bäckerei");
  const auto karten_mit_musik = auftrag_von(pruefe(sponsor_mit_musik, ALLES));
  EXPECT_EQ(karten_mit_musik.musik, jobs::MusikArt::bibliothek) << "cards and music go together";
  EXPECT_EQ(karten_mit_musik.einzel.sponsor_ordner, fs::canonical(orte().get_sponsoren_dir()));
  // The games form renders with every build, with music too, title cards included.
  EXPECT_EQ(auftrag_von(pruefe(spiele_anfrage("spiel", 1))).form, jobs::AnfrageForm::spiele);
  // Several games with music, first without and then with title cards. Neither combination may be
  // refused.
  json spiele_mit_musik = spiele_anfrage("wettbewerb", 2);
  spiele_mit_musik["musik"] = musik;
  EXPECT_EQ(auftrag_von(pruefe(spiele_mit_musik, ALLES)).musik, jobs::MusikArt::bibliothek);
  spiele_mit_musik["zwischentitel"] = "titeltafel";
  EXPECT_EQ(auftrag_von(pruefe(spiele_mit_musik, ALLES)).musik, jobs::MusikArt::bibliothek);
  // A sponsor choice without any place needs no sponsor rendering.
  json ohne_plaetze = datei_anfrage("A.mp4");
  // Both places are present but null. The request passes without any ability switched on.
  ohne_plaetze["sponsor"] = {{"vorspann", nullptr}, {"abspann", nullptr}};
  EXPECT_TRUE(std::holds_alternative<jobs::RenderAuftrag>(pruefe(ohne_plaetze)));
}

}  // namespace
}  // namespace fieldreel::test
