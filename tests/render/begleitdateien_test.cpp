// Companion files of rendered videos: their content, the reader's rules, and a
// write that never leaves a half file under the final name.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <thread>

#include "ffmpeg_hilfe.hpp"
#include "render/begleitdateien.hpp"

namespace fieldreel::render {
namespace {

using nlohmann::json;

// Binary mode keeps the bytes exactly as written. A file that cannot be opened gives an empty
// string, not a failure.
std::string lies(const fs::path& pfad) {
  std::ifstream datei(pfad, std::ios::binary);
  std::ostringstream text;
  text << datei.rdbuf();
  return text.str();
}

// Lets a test plant broken or foreign content without the writer under test. The ASSERT leaves
// only this helper; the calling test goes on.
void schreibe(const fs::path& pfad, const std::string& inhalt) {
  std::ofstream datei(pfad, std::ios::binary);
  datei << inhalt;
  ASSERT_TRUE(datei.good());
}

// Going through text gives a plain json, whose objects compare equal whatever the member order, so
// order needs its own check on the dumped text.
json einfach(const GeordnetesJson& wert) { return json::parse(wert.dump()); }

const std::time_t ZEIT = 1760000000;  // 2025-10-09T08:53:20Z

// Two members have shapes that must not be taken over as they are: nennung_unterdrueckt is the
// text "ja", expected as false, and the inner titel is empty, expected as null.
json musik_eigen() {
  return json{{"trackId", "eigen"},
              {"credit", {{"titel", "Mein Lied"}, {"credit_text", "Musik: Mein Lied"}, {"nennung_unterdrueckt", "ja"}}},
              {"eigen",
               {{"dateiname", "lied.mp3"},
                {"sha256", std::string(64, 'b')},
                {"start_s", 12.5},
                {"rechte_bestaetigt_am", "2025-10-01T10:00:00Z"},
                {"titel", ""}}}};
}

// The members mehr and unbekannt are there to be dropped, while the zeros in kein and einsatz must
// stay zeros and not turn into null.
json plan() {
  return json{{"ausrichtung", "takt"},
              {"anker", {{"art", "tor"}, {"quelle", "tafel"}, {"t_ausgabe", 4.2}, {"abweichung_ms", 12}, {"mehr", 1}}},
              {"treffer", {{"downbeat", 3}, {"beat", 1}, {"kein", 0}}},
              {"abdeckung", 0.92},
              {"einsatz", 0.0},
              {"musik_ende", 61.5},
              {"unbekannt", true}};
}

TEST(SidecarDaten, BibliotheksMusik) {
  szenen::MusikKonfig sync;
  sync.ziel = "beat";
  sync.spielraum = "weit";
  const json musik{{"trackId", "3b9e2f7a-1c2d-4e5f-8a9b-0c1d2e3f4a5b"},
                   {"credit", {{"titel", "Lied"}, {"kuenstler", "Künstlerin"}, {"credit_text", "Musik: Lied"}, {"nennung_unterdrueckt", true}, {"fremd", 1}}}};
  const GeordnetesJson geordnet = sidecar_daten(musik, plan(), json{{"ducking", "leicht"}, {"original", "aus"}}, sync, ZEIT);
  const json daten = einfach(geordnet);
  const json erwartet{
      {"format", "fieldreel-musik-sidecar"},
      {"version", 1},
      {"erstellt", "2025-10-09T08:53:20Z"},
      {"track_id", "3b9e2f7a-1c2d-4e5f-8a9b-0c1d2e3f4a5b"},
      {"credit",
       {{"titel", "Lied"}, {"kuenstler", "Künstlerin"}, {"quelle_name", nullptr}, {"quelle_url", nullptr}, {"lizenz", nullptr},
        {"lizenz_kurz", nullptr}, {"lizenz_url", nullptr}, {"credit_text", "Musik: Lied"}, {"aenderungshinweis", nullptr},
        {"nennung_unterdrueckt", true}}},
      {"ausrichtung", "takt"},
      {"anker", {{"art", "tor"}, {"quelle", "tafel"}, {"t_ausgabe", 4.2}, {"abweichung_ms", 12}}},
      {"treffer", {{"downbeat", 3}, {"beat", 1}, {"kein", 0}}},
      {"abdeckung", 0.92},
      {"einsatz", 0.0},
      {"musik_ende", 61.5},
      {"ducking", "leicht"},
      {"original", "aus"},
      {"sync", {{"ziel", "beat"}, {"spielraum", "weit"}}}};
  // Compares the whole document, so an additional member, such as fremd from the credit, fails as
  // well as a wrong value.
  EXPECT_EQ(daten, erwartet);
  // The credit members are written in the fixed order.
  const std::string text = geordnet.dump();
  std::size_t zuletzt = 0;
  // Each search starts again at the quoted word credit, not at the last hit, so a member written
  // too early is still found and shows up as a smaller position. The quotes keep credit from
  // matching credit_text.
  for (const auto feld : CREDIT_FELDER) {
    const auto stelle = text.find("\"" + std::string(feld) + "\"", text.find("\"credit\""));
    ASSERT_NE(stelle, std::string::npos) << feld;
    EXPECT_GT(stelle, zuletzt) << feld;
    zuletzt = stelle;
  }
}

// A plan without an anchor still gives the member, as null. A default MusikKonfig comes out as
// takt and normal.
TEST(SidecarDaten, EigeneMusikOhneAnker) {
  json ohne_anker = plan();
  ohne_anker.erase("anker");
  const json daten = einfach(sidecar_daten(musik_eigen(), ohne_anker, json::object(), szenen::MusikKonfig{}, ZEIT));
  EXPECT_EQ(daten["track_id"], "eigen");
  EXPECT_EQ(daten["anker"], nullptr);
  EXPECT_EQ(daten["credit"]["nennung_unterdrueckt"], false);  // only the boolean true counts
  EXPECT_EQ(daten["quelle"], "eigen");
  EXPECT_EQ(daten["dateiname"], "lied.mp3");
  EXPECT_EQ(daten["start_s"], 12.5);
  EXPECT_EQ(daten["rechte_bestaetigt_am"], "2025-10-01T10:00:00Z");
  EXPECT_EQ(daten["titel"], nullptr);
  EXPECT_EQ(daten["sync"], (json{{"ziel", "takt"}, {"spielraum", "normal"}}));
}

// Asks for a folder named after the running test. video_ is only a path: no test creates the
// video, since the companion functions work from its name.
class Begleitdateien : public ::testing::Test {
 protected:
  void SetUp() override {
    ordner_ = testhilfe::neuer_ordner(::testing::UnitTest::GetInstance()->current_test_info()->name());
    video_ = ordner_ / "Highlights_Spiel_20251009_105320.mp4";
  }
  fs::path ordner_;
  fs::path video_;
};

// The suffix goes behind the full file name, .mp4 included. The part file lies in the same folder,
// so a rename can replace the final name in one step.
TEST_F(Begleitdateien, Namen) {
  EXPECT_EQ(sidecar_pfad("/h/Ä b.mp4"), fs::path("/h/Ä b.mp4.musik.json"));
  EXPECT_EQ(lizenz_sidecar_pfad("/h/Ä b.mp4"), fs::path("/h/Ä b.mp4.lizenz.json"));
  EXPECT_EQ(teil_pfad(sidecar_pfad("/h/x.mp4")), fs::path("/h/x.mp4.musik.json.teil"));
}

// The raw text is checked besides the parsed value, because parsing would hide a changed indent or
// umlauts written as escape sequences.
TEST_F(Begleitdateien, RundreiseMitUmlautenUndEinemLeerzeichenEinzug) {
  const json daten = einfach(sidecar_daten(musik_eigen(), plan(), json{{"ducking", "aus"}, {"original", "leise"}}, {}, ZEIT));
  json_sicher_schreiben(sidecar_pfad(video_), daten);
  EXPECT_FALSE(fs::exists(teil_pfad(sidecar_pfad(video_))));
  const std::string text = lies(sidecar_pfad(video_));
  EXPECT_NE(text.find("\n \"format\": \"fieldreel-musik-sidecar\""), std::string::npos) << text;
  EXPECT_NE(text.find("Musik: Mein Lied"), std::string::npos);
  EXPECT_EQ(lies_sidecar(video_), daten);

  json mit_umlaut = daten;
  mit_umlaut["credit"]["kuenstler"] = "Jürgen & Söhne";
  json_sicher_schreiben(sidecar_pfad(video_), mit_umlaut);
  EXPECT_NE(lies(sidecar_pfad(video_)).find("Jürgen & Söhne"), std::string::npos);
  EXPECT_EQ(lies_sidecar(video_), mit_umlaut);
}

TEST_F(Begleitdateien, LeserRegeln) {
  const json gut = einfach(sidecar_daten(musik_eigen(), plan(), json::object(), {}, ZEIT));
  struct Fall {
    const char* name;
    std::string inhalt;
    bool gilt;
  };
  // Copies the valid companion and changes a single member, so a rejected row can be blamed on
  // that member alone.
  auto mit = [&](const char* schluessel, const json& wert) {
    json d = gut;
    // A discarded value stands for removal, because null would itself be a legal value to set.
    if (wert.is_discarded())
      d.erase(schluessel);
    else
      d[schluessel] = wert;
    return d.dump();
  };
  const json weg(json::value_t::discarded);
  // The rows true and 1.0 matter because a plain numeric conversion turns both into 1; the reader
  // has to look at the type as well. The last rows cover a list, cut-off text and an empty file.
  const std::vector<Fall> faelle{
      {"gut", gut.dump(), true},
      {"zusaetzliche Mitglieder", mit("neu", json{{"x", 1}}), true},
      {"version 2", mit("version", 2), false},
      {"version 0", mit("version", 0), false},
      {"version true", mit("version", true), false},
      {"version 1.0", mit("version", 1.0), false},
      {"version als Text", mit("version", "1"), false},
      {"ohne version", mit("version", weg), false},
      {"Format des Lizenz-Vermerks", mit("format", "fieldreel-lizenz-sidecar"), false},
      {"ohne credit", mit("credit", weg), false},
      {"credit als Text", mit("credit", "Musik"), false},
      {"leere track_id", mit("track_id", ""), false},
      {"track_id als Zahl", mit("track_id", 5), false},
      {"Liste", "[1,2]", false},
      {"kaputt", "{\"format\": ", false},
      {"leer", "", false},
  };
  for (const auto& fall : faelle) {
    schreibe(sidecar_pfad(video_), fall.inhalt);
    EXPECT_EQ(lies_sidecar(video_).has_value(), fall.gilt) << fall.name;
  }
  fs::remove(sidecar_pfad(video_));
  EXPECT_FALSE(lies_sidecar(video_).has_value());
  fs::create_directory(sidecar_pfad(video_));
  EXPECT_FALSE(lies_sidecar(video_).has_value());
}

// A request with src gets the short form, without spiele or the sponsor block. An empty groupId
// and a numeric groupName fall back to allgemein and Highlights, and the ids s1, empty, s2, s1
// shrink to s1, s2.
TEST_F(Begleitdateien, LizenzVermerkDateiForm) {
  const json anfrage{{"src", "Spiel.mp4"}, {"groupId", ""}, {"groupName", 5}, {"spiele", {{{"spielId", "x"}}}},
                     {"sponsor", {{"vorspann", {{"name", "Bäckerei Müller"}}}}}};
  ASSERT_TRUE(lizenz_sidecar_schreiben(video_, anfrage, {"s1", "", "s2", "s1"}));
  EXPECT_FALSE(fs::exists(teil_pfad(lizenz_sidecar_pfad(video_))));
  const auto gelesen = lies_lizenz_sidecar(video_);
  ASSERT_TRUE(gelesen.has_value());
  json ohne_zeit = *gelesen;
  // The writer takes the time itself, so only the length is checked, 20 characters as in
  // 2025-10-09T08:53:20Z, before the member is removed for the comparison.
  EXPECT_EQ(ohne_zeit["erstellt"].get<std::string>().size(), 20u);
  ohne_zeit.erase("erstellt");
  EXPECT_EQ(ohne_zeit, (json{{"format", "fieldreel-lizenz-sidecar"},
                             {"version", 1},
                             {"src", "Spiel.mp4"},
                             {"groupId", "allgemein"},
                             {"groupName", "Highlights"},
                             {"sponsor_ids", {"s1", "s2"}}}));
  EXPECT_EQ(lies(lizenz_sidecar_pfad(video_)).find("Bäckerei"), std::string::npos);
}

// A personal games-form request with values of every shape the clip note reads.
json persoenliche_spiele_anfrage() {
  // Mixes usable entries with ones to be filtered out. LizenzAuszug builds on the same request, so
  // a change here affects both tests.
  return json{
      {"src", ""},
      {"umfang", "spiel"},
      {"groupId", "g1"},
      {"groupName", "U17"},
      {"spielId", "sp-1"},
      {"wettbewerbId", ""},
      {"typen", {"tor", "anpfiff", 3, "chance"}},
      {"zwischentitel", "quer"},
      {"persoenlich", true},
      {"spielerId", "3b9e2f7a-1c2d-4e5f-8a9b-0c1d2e3f4a5b"},
      {"spielerName", "Lena"},
      {"szenenIds", {"a", 2, "b"}},
      {"spiele", {{{"spielId", "sp-1"}, {"dateien", json::array()}}, {{"spielId", ""}}, {{"titel", "x"}}}},
      {"fotos", {{"art", "rahmen"}, {"vorspann", "f1"}, {"abspann", ""}, {"zwischen", {"f2"}}}}};
}

// Lists keep only usable entries: typen becomes tor and chance, spielIds becomes sp-1. With the
// photo kind rahmen, zwischen is written empty although the request names f2. An empty sponsor
// list leaves sponsor_ids out altogether.
TEST_F(Begleitdateien, LizenzVermerkPersoenlicheSpieleForm) {
  const json anfrage = persoenliche_spiele_anfrage();
  const json daten = einfach(lizenz_sidecar_daten(anfrage, {}, ZEIT));
  EXPECT_EQ(daten, (json{{"format", "fieldreel-lizenz-sidecar"},
                         {"version", 1},
                         {"erstellt", "2025-10-09T08:53:20Z"},
                         {"src", nullptr},
                         {"groupId", "g1"},
                         {"groupName", "U17"},
                         {"umfang", "spiel"},
                         {"spielId", "sp-1"},
                         {"wettbewerbId", nullptr},
                         {"typen", {"tor", "chance"}},
                         {"zwischentitel", "einblendung"},
                         {"spielIds", {"sp-1"}},
                         {"persoenlich", true},
                         {"spielerId", "3b9e2f7a-1c2d-4e5f-8a9b-0c1d2e3f4a5b"},
                         {"szenenIds", {"a", "b"}},
                         {"fotos", {{"art", "rahmen"}, {"vorspann", "f1"}, {"abspann", nullptr}, {"zwischen", json::array()}}}}));
  EXPECT_EQ(daten.dump().find("Lena"), std::string::npos);

  json wettbewerb = anfrage;
  // persoenlich is still true in the request, but with umfang wettbewerb and no szenenIds it is
  // not written. A typen that is text rather than a list gives null, not a list of one.
  wettbewerb["umfang"] = "wettbewerb";
  wettbewerb["typen"] = "tor";
  wettbewerb["fotos"] = {{"art", "zwischen"}, {"zwischen", {"f2", "", 4, "f3"}}};
  wettbewerb.erase("szenenIds");
  const json zweite = einfach(lizenz_sidecar_daten(wettbewerb, {"logo"}, ZEIT));
  EXPECT_FALSE(zweite.contains("persoenlich"));
  EXPECT_FALSE(zweite.contains("szenenIds"));
  EXPECT_EQ(zweite["typen"], nullptr);
  EXPECT_EQ(zweite["fotos"]["zwischen"], json({"f2", "f3"}));
  EXPECT_EQ(zweite["sponsor_ids"], json({"logo"}));
  // The kind ohne drops the photo block even though zwischen still names ids.
  wettbewerb["fotos"]["art"] = "ohne";
  EXPECT_FALSE(einfach(lizenz_sidecar_daten(wettbewerb, {}, ZEIT)).contains("fotos"));
}

// A waiting job keeps only the request's extract; the clip note made from it
// must be the one the whole request gives, whatever shape the members have.
TEST(LizenzAuszug, GibtDenselbenVermerkWieDieGanzeAnfrage) {
  json spiele_form = persoenliche_spiele_anfrage();
  spiele_form["src"] = nullptr;
  spiele_form["markers"] = json::array({{{"type", "tor"}, {"time", 12}}});
  spiele_form["spiele"] = {{{"spielId", "sp-1"}, {"dateien", {"a.mp4"}}}, {{"spielId", ""}}, {{"titel", "x"}}, 7};
  spiele_form["fotos"] = {{"art", "zwischen"}, {"vorspann", "f1"}, {"zwischen", {"f2", "", 4}}, {"gross", "x"}};
  json spiele_als_objekt = spiele_form;
  spiele_als_objekt["spiele"] = {{"spielId", "nicht-gelesen"}};
  json spiele_als_text = spiele_form;
  spiele_als_text["spiele"] = "sp-1";
  json fotos_als_liste = spiele_form;
  fotos_als_liste["fotos"] = {"f1"};
  const json datei_form{{"src", "Spiel.mp4"}, {"groupName", ""}, {"markers", json::array()}, {"sponsor", {{"tafel", {}}}}};
  // Both sides run through the same builder, so this shows only that they agree; the content
  // itself is pinned by the tests above.
  for (const json& anfrage :
       {spiele_form, spiele_als_objekt, spiele_als_text, fotos_als_liste, datei_form, json::object(), json("kein Objekt")}) {
    SCOPED_TRACE(anfrage.dump());
    const json auszug = lizenz_auszug(anfrage);
    EXPECT_EQ(einfach(lizenz_sidecar_daten(auszug, {"s1"}, ZEIT)), einfach(lizenz_sidecar_daten(anfrage, {"s1"}, ZEIT)));
    for (const char* ungelesen : {"markers", "spielerName", "sponsor"}) EXPECT_FALSE(auszug.contains(ungelesen));
  }
  // The list keeps its length of four: an entry without a spielId, and even the number 7, becomes
  // an empty object, while the empty spielId stays as it is and dateien is gone.
  EXPECT_EQ(lizenz_auszug(spiele_form)["spiele"], json({{{"spielId", "sp-1"}}, {{"spielId", ""}}, json::object(), json::object()}));
}

// The license reader asks for less than the music one: format and version suffice, and an unknown
// member does no harm.
TEST_F(Begleitdateien, LizenzLeserRegeln) {
  schreibe(lizenz_sidecar_pfad(video_), json{{"format", "fieldreel-lizenz-sidecar"}, {"version", 1}, {"x", 1}}.dump());
  EXPECT_TRUE(lies_lizenz_sidecar(video_).has_value());
  schreibe(lizenz_sidecar_pfad(video_), json{{"format", "fieldreel-musik-sidecar"}, {"version", 1}}.dump());
  EXPECT_FALSE(lies_lizenz_sidecar(video_).has_value());
  schreibe(lizenz_sidecar_pfad(video_), json{{"format", "fieldreel-lizenz-sidecar"}, {"version", true}}.dump());
  EXPECT_FALSE(lies_lizenz_sidecar(video_).has_value());
}

// The content alt is not JSON, so removal must go by name and not depend on reading the file
// first.
TEST_F(Begleitdateien, AlteBegleitdateienWerdenEntfernt) {
  schreibe(sidecar_pfad(video_), "alt");
  schreibe(lizenz_sidecar_pfad(video_), "alt");
  schreibe(ordner_ / "anderes.mp4.musik.json", "bleibt");
  begleitdateien_entfernen(video_);
  EXPECT_FALSE(fs::exists(sidecar_pfad(video_)));
  EXPECT_FALSE(fs::exists(lizenz_sidecar_pfad(video_)));
  EXPECT_TRUE(fs::exists(ordner_ / "anderes.mp4.musik.json"));
  begleitdateien_entfernen(video_);  // nothing there: no failure
}

// The leftover is longer than the new companion, so appending, or overwriting without truncating,
// would leave # characters in the result and the reader would refuse it.
TEST_F(Begleitdateien, AlteTeilDateiStoertNicht) {
  schreibe(teil_pfad(sidecar_pfad(video_)), std::string(10000, '#'));
  const json daten = einfach(sidecar_daten(musik_eigen(), plan(), json::object(), {}, ZEIT));
  json_sicher_schreiben(sidecar_pfad(video_), daten);
  EXPECT_EQ(lies_sidecar(video_), daten);
  EXPECT_FALSE(fs::exists(teil_pfad(sidecar_pfad(video_))));
}

// While the new content is being written, the final name still holds the old,
// complete file; a write that fails leaves the old file and no part file.
TEST_F(Begleitdateien, HalbeDateiNieUnterDemEndgueltigenNamen) {
  const fs::path ziel = sidecar_pfad(video_);
  const json alt = einfach(sidecar_daten(musik_eigen(), plan(), json::object(), {}, ZEIT));
  json_sicher_schreiben(ziel, alt);
  const std::string alter_text = lies(ziel);

  // The part file is a pipe: the writer blocks in the middle of its write, and
  // syncing a pipe fails, which stands for a crash before the file reached the disk.
  const fs::path teil = teil_pfad(ziel);
  ASSERT_EQ(::mkfifo(teil.c_str(), 0600), 0);
  json neu = alt;
  // A Linux pipe holds 64 KiB by default. After one read of at most 4096 bytes, at least 230368 of
  // these 300000 are still waiting, so the checks below really happen mid-write.
  neu["credit"]["credit_text"] = std::string(300000, 'n');
  std::string fehler_text;
  // Opening a pipe blocks until the other end is opened too, so the writer needs a thread of its
  // own; in one thread the test would hang.
  std::thread schreiber([&] {
    try {
      json_sicher_schreiben(ziel, neu);
    } catch (const std::system_error& fehler) {
      fehler_text = fehler.what();
    }
  });
  const int fd = ::open(teil.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  char puffer[4096];
  ASSERT_GT(::read(fd, puffer, sizeof puffer), 0);
  // Mid-write: the final name is untouched and still reads as the old companion.
  EXPECT_EQ(lies(ziel), alter_text);
  EXPECT_EQ(lies_sidecar(video_), alt);
  // Reads until the writer closes its end. Closing earlier would break its write with a pipe
  // error, and the failure would no longer come from the sync.
  while (::read(fd, puffer, sizeof puffer) > 0) {
  }
  ::close(fd);
  schreiber.join();
  EXPECT_FALSE(fehler_text.empty());
  EXPECT_EQ(lies(ziel), alter_text);
  EXPECT_FALSE(fs::exists(fs::symlink_status(teil)));
}

// Unlike json_sicher_schreiben, which throws, this writer reports failure through its result, and
// it does not create the missing folder.
TEST_F(Begleitdateien, LizenzVermerkNichtSchreibbarWirdNurGemeldet) {
  const fs::path fehlt = ordner_ / "fehlt" / "x.mp4";
  EXPECT_FALSE(lizenz_sidecar_schreiben(fehlt, json::object(), {}));
  EXPECT_FALSE(fs::exists(ordner_ / "fehlt"));
  // The target name is a folder: the rename fails and the part file is removed.
  fs::create_directory(lizenz_sidecar_pfad(video_));
  // With a file inside, the folder cannot be cleared by a plain remove either, so the rename has
  // no way to succeed.
  schreibe(lizenz_sidecar_pfad(video_) / "inhalt", "x");
  EXPECT_FALSE(lizenz_sidecar_schreiben(video_, json::object(), {}));
  EXPECT_FALSE(fs::exists(teil_pfad(lizenz_sidecar_pfad(video_))));
}

}  // namespace
}  // namespace fieldreel::render
