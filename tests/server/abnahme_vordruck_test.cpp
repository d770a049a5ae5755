// The parents' consent form as the interface sees it, over HTTP against the
// server that create_server builds: the shipped template is filled, every value
// arrives as text (never as markup or as another placeholder), the coat of arms
// only as a strict picture address, the file is named by Unicode letters and
// lands in Vordrucke through one rename, and the window's bridge learns its path.

#include <gtest/gtest.h>

#include <functional>

#include <nlohmann/json.hpp>

#include "abnahme_suite.hpp"
#include "ffmpeg_hilfe.hpp"
#include "common/text.hpp"
#include "library/vordruck.hpp"

namespace fieldreel::test {
namespace {

using nlohmann::json;

// Fills the form by posting JSON to this one route and judges the result by the written file.
// SetUp lays a fresh copy of the shipped template in the program folder, and some tests then
// overwrite it with their own. The answer names the file, formular reads it back from the
// Vordrucke folder, and zwischen cuts single values out of it. One server serves the whole suite,
// so the tests share its folders. Templates are swapped while it runs, so the tests depend on the
// template being read per request.
constexpr const char* WEG = "/api/vordruck/elternbogen";

// A template of the test's own that shows each placeholder's value between markers.
constexpr const char* EIGENE_VORLAGE =
    "A=[{{verein_name}}] B=[{{ verein_anschrift }}] C=[{{vertreten_durch}}] D=[{{dsb}}] S=[{{saisonende}}] "
    "F=[{{fassung}}] V=[{{veroeffentlichung}}] W=[{{weitere_empfaenger}}] T=[{{team_name}}] "
    "Z=[{{link_tage}}] I=[<img src=\"{{wappen}}\">] E=[{{wappen}}] U=[{{ unbekannt }}] G=[{{Gross}}] \r\n";

class AbnahmeVordruck : public AbnahmeSuite {
 protected:
  static void SetUpTestSuite() {
    server_ = new GestarteterServer();
    server_->starten();
  }
  // Overwriting undoes whatever an earlier test did to the template. FehlerMitDeutschemText also
  // calls this by hand between its cases.
  void SetUp() override { fs::copy_file(VORDRUCK_VORLAGE_DATEI, vorlage(), fs::copy_options::overwrite_existing); }
  static fs::path vorlage() { return server_->ordner().programm() / library::VORDRUCK_VORLAGE; }
  static fs::path vordrucke() { return server_->ordner().orte().get_vordrucke_dir(Anlegen::nein); }
  static Antwort erstellen(const json& koerper) { return post_json(port(), WEG, koerper.dump()); }
  // The form written for the body: its text, after checking the answer.
  static std::string formular(const json& koerper) {
    const Antwort antwort = erstellen(koerper);
    // EXPECT rather than ASSERT, because ASSERT can only be used in functions that return void.
    // After a failure the helper carries on and the caller's comparisons run too.
    EXPECT_EQ(antwort.status, 200) << antwort.koerper;
    const std::string datei = als_json(antwort).value("datei", "");
    return datei_lesen((vordrucke() / datei).string()).value_or("");
  }
  // Returns what stands between "marke=[" and the next "] ". In "A=[x] " the value starts at 0 + 1
  // + 2 = 3 and the end is found at 4, which gives "x". A value that itself holds "] " would be
  // cut short there. "(fehlt)" keeps a missing marker apart from an empty value.
  static std::string zwischen(const std::string& text, const std::string& marke) {
    const std::size_t anfang = text.find(marke + "=[");
    if (anfang == std::string::npos) return "(fehlt)";
    const std::size_t wert = anfang + marke.size() + 2;
    return text.substr(wert, text.find("] ", wert) - wert);
  }
};

// The payload is plain x bytes, not a real picture, so only the address is judged. The count is of
// decoded bytes: 10 bytes become 16 base64 characters.
std::string png_adresse(std::size_t bytes) { return "data:image/png;base64," + testhilfe::base64_kodiert(std::string(bytes, 'x')); }

TEST_F(AbnahmeVordruck, VorlageHatJedenPlatzhalterUndWirdGanzGefuellt) {
  const std::string text = datei_lesen(vorlage().string()).value_or("");
  for (const char* feld : {"verein_name", "verein_anschrift", "vertreten_durch", "datenschutz_email", "dsb",
                           "team_name", "link_tage", "veroeffentlichung", "weitere_empfaenger", "aufbewahrung_tage",
                           "saisonende", "aufsichtsbehoerde", "fassung"}) {
    EXPECT_NE(text.find(std::string("{{") + feld + "}}"), std::string::npos) << feld;
  }
  // The coat of arms has two places in the template: inside a src attribute, where the bare
  // address goes, and alone on a line, where a whole img element goes. The two checks on the
  // filled form below match these two places.
  EXPECT_NE(text.find("src=\"{{wappen}}\""), std::string::npos);
  EXPECT_NE(text.find(">\n  {{wappen}}\n"), std::string::npos);

  const std::string form = formular({{"felder", {{"verein_name", "<script>alert(1)</script>"},
                                                 {"vertreten_durch", "Jo O'Brien"},
                                                 {"team_name", "U13 / Mädchen"}}},
                                     {"wappen", png_adresse(10)}});
  // Holds only while no posted value contains "{{", since such text would stay in the form as it
  // was typed.
  EXPECT_EQ(form.find("{{"), std::string::npos);
  EXPECT_EQ(form.find("<script>"), std::string::npos);
  EXPECT_NE(form.find("&lt;script&gt;alert(1)&lt;/script&gt;"), std::string::npos);
  EXPECT_NE(form.find("Jo O&#x27;Brien"), std::string::npos);
  EXPECT_NE(form.find("<img class=\"wappen\" src=\"" + png_adresse(10) + "\" alt=\"Wappen\">"), std::string::npos);
  EXPECT_NE(form.find("src=\"" + png_adresse(10) + "\" alt=\"\""), std::string::npos);
  EXPECT_EQ(form.find('\r'), std::string::npos);
}

// Besides escaping, this pins the clean-up of values: address lines are trimmed, empty ones
// dropped and the rest joined with ", "; control characters go but a tab stays; 310 characters are
// cut to 300; 3.0 is written as 3. The posted saisonende and fassung do not come through: 30.06.
// and 2026-10 appear instead. The literal for weitere_empfaenger is split because "\x7fb" would be
// read as one longer hex escape.
TEST_F(AbnahmeVordruck, WerteKommenAlsTextAn) {
  datei_schreiben(vorlage(), EIGENE_VORLAGE);
  const std::string form = formular({{"felder",
                                      {{"verein_name", "<b>TSV</b> & \"Söhne\""},
                                       {"verein_anschrift", "  Hauptstr. 1\r\n\r\nUlm \n"},
                                       {"vertreten_durch", "{{team_name}}"},
                                       {"dsb", ""},
                                       {"saisonende", "31.12."},
                                       {"fassung", "2020-01"},
                                       {"veroeffentlichung", true},
                                       {"weitere_empfaenger", "a\x01\x7f" "b\tc"},
                                       {"team_name", std::string(310, 'x')},
                                       {"link_tage", 3.0}}}});
  struct Fall {
    const char* marke;
    std::string erwartet;
  };
  const std::vector<Fall> faelle = {
      {"A", "&lt;b&gt;TSV&lt;/b&gt; &amp; &quot;Söhne&quot;"},
      {"B", "Hauptstr. 1, Ulm"},
      {"C", "{{team_name}}"},  // inserted text is never read as a placeholder
      {"D", "nicht benannt"},
      {"S", "30.06."},
      {"F", "2026-10"},
      {"V", "keine Veröffentlichung"},  // true counts as empty
      {"W", "ab\tc"},
      {"T", std::string(300, 'x')},
      {"Z", "3"},
      {"I", "<img src=\"\">"},  // no coat of arms: an empty address
      {"E", ""},
      {"U", ""},
      {"G", "{{Gross}}"},  // no placeholder: capitals
  };
  for (const Fall& fall : faelle) EXPECT_EQ(zwischen(form, fall.marke), fall.erwartet) << fall.marke;
  EXPECT_EQ(form.back(), '\n');
  // Both the template and the posted address contain CRLF, so this covers line ends from either
  // source.
  EXPECT_EQ(form.find('\r'), std::string::npos);
}

// A refused picture is no error: the answer is still 200 and both places stay empty. The limit
// counts decoded bytes, 300 * 1024 = 307200, so the WebP case just fits and 307201 does not.
TEST_F(AbnahmeVordruck, WappenNurAlsStrengeBildadresse) {
  datei_schreiben(vorlage(), EIGENE_VORLAGE);
  struct Fall {
    const char* grund;
    json wappen;
    bool angenommen;
  };
  const std::vector<Fall> faelle = {
      {"a small PNG", png_adresse(10), true},
      {"JPEG, blanks around it", "  data:image/jpeg;base64," + testhilfe::base64_kodiert("abc") + " \n", true},
      {"WebP at the byte limit", "data:image/webp;base64," + testhilfe::base64_kodiert(std::string(307200, 'w')), true},
      {"GIF", "data:image/gif;base64," + testhilfe::base64_kodiert("GIF89a"), false},
      {"a PNG of 400 KB", png_adresse(400 * 1024), false},
      {"one byte over the limit", png_adresse(307201), false},
      {"nothing decoded", "data:image/png;base64,", false},
      {"padding missing", "data:image/png;base64,YQ", false},
      {"a blank inside", "data:image/png;base64,YWJj ZGVm", false},
      {"three = at the end", "data:image/png;base64,YQ===", false},
      {"= inside", "data:image/png;base64,YQ==YQ==", false},
      {"capital DATA", "DATA:image/png;base64,YWJj", false},
      {"no base64 marker", "data:image/png,YWJj", false},
      {"a script address", "javascript:alert(1)//data:image/png;base64,YWJj", false},
      {"a number", 5, false},
  };
  for (const Fall& fall : faelle) {
    SCOPED_TRACE(fall.grund);
    const std::string form = formular({{"felder", json::object()}, {"wappen", fall.wappen}});
    // The text is fetched only for accepted cases, since get<std::string> would throw for the
    // number 5. Trimming mirrors the server, which drops blanks around the address but refuses one
    // inside it.
    const std::string adresse = fall.angenommen ? std::string(trimmen(fall.wappen.get<std::string>())) : "";
    EXPECT_EQ(zwischen(form, "I"), "<img src=\"" + adresse + "\">");
    EXPECT_EQ(zwischen(form, "E"),
              fall.angenommen ? "<img class=\"wappen\" src=\"" + adresse + "\" alt=\"Wappen\">" : std::string());
  }
}

// A run of other characters becomes one underscore and none stays at the ends, so
// "../../etc/passwd" yields etc_passwd. If nothing is left, the name is Team. The device names con
// and LPT1, reserved on Windows, get an extra underscore, hence the double one before the version.
TEST_F(AbnahmeVordruck, DateinameAusBuchstabenJederSchrift) {
  std::string umlaute_70;
  std::string umlaute_60;
  // Each "ä" takes two bytes in UTF-8, so a cut at 60 bytes would leave only 30 of them.
  for (int i = 0; i < 70; ++i) umlaute_70 += "ä";
  for (int i = 0; i < 60; ++i) umlaute_60 += "ä";
  struct Fall {
    json team_name;
    std::string datei;
  };
  const std::vector<Fall> faelle = {
      {"U13 / Mädchen", "Elternbogen_U13_Mädchen_2026-10.html"},
      {"con", "Elternbogen_con__2026-10.html"},
      {"LPT1", "Elternbogen_LPT1__2026-10.html"},
      {"", "Elternbogen_Team_2026-10.html"},
      {"/// ***", "Elternbogen_Team_2026-10.html"},
      {json(), "Elternbogen_Team_2026-10.html"},
      {"../../etc/passwd", "Elternbogen_etc_passwd_2026-10.html"},
      {"Ελπίδα-Κ9 ٣", "Elternbogen_Ελπίδα-Κ9_٣_2026-10.html"},
      {"__A\u00a0 B__", "Elternbogen_A_B_2026-10.html"},
      {std::string(70, 'z'), "Elternbogen_" + std::string(60, 'z') + "_2026-10.html"},
      {umlaute_70, "Elternbogen_" + umlaute_60 + "_2026-10.html"},  // cut by characters, not bytes
      {2012, "Elternbogen_2012_2026-10.html"},
  };
  for (const Fall& fall : faelle) {
    SCOPED_TRACE(fall.team_name.dump());
    const Antwort antwort = erstellen({{"felder", {{"team_name", fall.team_name}}}});
    ASSERT_EQ(antwort.status, 200) << antwort.koerper;
    EXPECT_EQ(als_json(antwort), (json{{"datei", fall.datei}}));
    EXPECT_TRUE(fs::is_regular_file(vordrucke() / fall.datei));
    // Asked directly, not over HTTP: this works because the server runs inside the test process.
    EXPECT_EQ(library::letzter_vordruck(), vordrucke() / fall.datei);
  }
}

TEST_F(AbnahmeVordruck, GleichesTeamErsetztDenVordruck) {
  datei_schreiben(vorlage(), EIGENE_VORLAGE);
  for (const char* verein : {"Erster", "Zweiter"}) {
    ASSERT_EQ(erstellen({{"felder", {{"team_name", "E1"}, {"verein_name", verein}}}}).status, 200);
  }
  // Compares the whole folder, so a leftover temporary file or a second numbered copy would fail
  // too. It needs a folder without forms from other teams.
  EXPECT_EQ(ordner_inhalt(vordrucke()), (std::set<std::string>{"Elternbogen_E1_2026-10.html"}));
  EXPECT_EQ(zwischen(datei_lesen((vordrucke() / "Elternbogen_E1_2026-10.html").string()).value_or(""), "A"),
            "Zweiter");
}

TEST_F(AbnahmeVordruck, FehlerMitDeutschemText) {
  // Taken before the first failing request, so the last line can show that no failure changed the
  // remembered path.
  const std::optional<fs::path> vorher = library::letzter_vordruck();
  struct Fall {
    const char* grund;
    std::string koerper;
    std::function<void()> vorbereiten;
    int status;
    std::string text;
  };
  const auto ohne_vorlage = [] { fs::remove(vorlage()); };
  // The bytes ff and fe never occur in valid UTF-8. The server answers such a template just like a
  // missing one.
  const auto vorlage_kein_utf8 = [] { datei_schreiben(vorlage(), "{{verein_name}} \xff\xfe"); };
  // Puts a plain file where the folder belongs, so the form cannot be saved. SetUp restores only
  // the template, not this folder, so the step comes after all the other cases.
  const auto vordrucke_als_datei = [] {
    std::error_code ignoriert;
    fs::remove_all(vordrucke(), ignoriert);
    datei_schreiben(vordrucke(), "keine Mappe");
  };
  const std::vector<Fall> faelle = {
      {"no felder", R"({"wappen":""})", [] {}, 400, "felder erforderlich."},
      {"felder a list", R"({"felder":[]})", [] {}, 400, "felder erforderlich."},
      {"felder a text", R"({"felder":"x"})", [] {}, 400, "felder erforderlich."},
      {"template missing", R"({"felder":{}})", ohne_vorlage, 500, "Die Vorlage des Elternbogens fehlt."},
      {"template no UTF-8", R"({"felder":{}})", vorlage_kein_utf8, 500, "Die Vorlage des Elternbogens fehlt."},
  };
  for (const Fall& fall : faelle) {
    SCOPED_TRACE(fall.grund);
    // Restores the template the previous case removed or spoiled, then lets this case do its own
    // damage; in the other order the damage would be undone.
    SetUp();
    fall.vorbereiten();
    const Antwort antwort = post_json(port(), WEG, fall.koerper);
    EXPECT_EQ(antwort.status, fall.status) << antwort.koerper;
    EXPECT_EQ(als_json(antwort), (json{{"error", fall.text}}));
  }
  // The last case left an unreadable template. Without a fresh one the request would fail on that
  // and never reach the saving.
  SetUp();
  vordrucke_als_datei();
  const Antwort antwort = post_json(port(), WEG, R"({"felder":{}})");
  EXPECT_EQ(antwort.status, 500) << antwort.koerper;
  const std::string text = als_json(antwort).value("error", "");
  // The reason in brackets varies with the system, so only the frame is checked. The opening has
  // 26 characters and the ending 2, so more than 28 means the reason is not empty.
  EXPECT_TRUE(text.rfind("Speichern fehlgeschlagen (", 0) == 0 && text.size() > 28 &&
              text.substr(text.size() - 2) == ").")
      << text;
  EXPECT_EQ(library::letzter_vordruck(), vorher);
}

}  // namespace
}  // namespace fieldreel::test
