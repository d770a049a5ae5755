// What a request target or a file name can make of the answer's head, over HTTP
// against the server that create_server builds: the folder redirect stays on
// the own host, a preview's entity tag never carries the recording's name, a
// tag the web view holds gets a 304, and a name with a NUL names no file at all.

#include <gtest/gtest.h>

#include <regex>
#include <set>

#include <nlohmann/json.hpp>

#include "abnahme_suite.hpp"
#include "render_medien.hpp"

namespace fieldreel::test {
namespace {

using nlohmann::json;

const std::string ZEILENUMBRUCH_NAME = "nl\r\nX-Evil: yes.mp4";

class AbnahmeKopfzeilen : public AbnahmeSuite {
 protected:
  static void SetUpTestSuite() {
    server_ = new GestarteterServer();
    const fs::path videos = server_->ordner().orte().get_videos_dir();
    fs::create_directories(videos / "Ord ner");
    testhilfe::medien_erzeugen({"-f", "lavfi", "-i", "testsrc2=size=64x48:rate=10:duration=1", "-c:v", "libx264",
                                "-preset", "ultrafast", "-pix_fmt", "yuv420p", (videos / "Spiel.mp4").string()});
    fs::copy_file(videos / "Spiel.mp4", videos / ZEILENUMBRUCH_NAME);
    fs::copy_file(videos / "Spiel.mp4", videos / "Zitat \"x\".mp4");
    datei_schreiben(server_->ordner().orte().get_highlights_dir() / "Clip.mp4", "clip");
    server_->starten();
  }
  static Antwort vorschau(const std::string& name, const std::string& kopfzeilen = "") {
    return get(port(), "/api/videos/vorschau?file=" + prozent_kodiert(name), kopfzeilen);
  }
};

// A target that begins with "//" or smuggles a host in before "..": the browser
// is sent to the normalised folder on this host, never to "//host/...".
TEST_F(AbnahmeKopfzeilen, OrdnerUmleitungBleibtAufDemEigenenHost) {
  struct Fall {
    std::string ziel;
    std::string location;
    const char* grund;
  };
  const std::vector<Fall> faelle = {
      {"//evil.example/%2e%2e/Videos", "/Videos/", "a host before an encoded dot-dot"},
      {"//evil.example/../Videos", "/Videos/", "a host before a plain dot-dot"},
      {"/%2F%2Fevil.example/%2e%2e/Videos", "/Videos/", "the double slash itself encoded"},
      {"//Videos", "/Videos/", "the folder itself would read as a host"},
      {"/\\evil.example/%2e%2e/Videos", "/Videos/", "a backslash, which browsers read as a slash"},
      {"///Videos?x=1", "/Videos/?x=1", "three slashes; the query stays"},
      {"/Videos/./Ord%20ner", "/Videos/Ord%20ner/", "a dot segment dropped, the blank encoded again"},
      {"/Highlights/../Videos", "/Videos/", "a dot-dot between two roots"},
      {"/Videos", "/Videos/", "the ordinary case"},
  };
  for (const Fall& f : faelle) {
    SCOPED_TRACE(std::string(f.grund) + ": " + f.ziel);
    const Antwort antwort = get(port(), f.ziel);
    EXPECT_EQ(antwort.status, 301) << antwort.roh;
    const std::string ort = antwort.wert("location");
    EXPECT_EQ(ort, f.location);
    ASSERT_GE(ort.size(), 1u);
    EXPECT_EQ(ort[0], '/');
    EXPECT_TRUE(ort.size() == 1 || (ort[1] != '/' && ort[1] != '\\')) << ort;
  }
  EXPECT_EQ(get(port(), "/api/version").status, 200);
}

// Quotes and line ends in a recording's name reach neither the tag nor the head.
TEST_F(AbnahmeKopfzeilen, VorschauTagNurAusGroesseUndZeit) {
  const std::regex tag(R"("\d+-\d+")");
  for (const std::string& name : {ZEILENUMBRUCH_NAME, std::string("Zitat \"x\".mp4"), std::string("Spiel.mp4")}) {
    SCOPED_TRACE(name);
    const Antwort antwort = vorschau(name);
    ASSERT_EQ(antwort.status, 200) << antwort.roh.substr(0, 400);
    EXPECT_FALSE(antwort.hat("x-evil")) << antwort.roh.substr(0, 400);
    EXPECT_TRUE(std::regex_match(antwort.wert("etag"), tag)) << antwort.wert("etag");
    EXPECT_EQ(antwort.koerper.substr(0, 2), "\xFF\xD8");
  }
  EXPECT_EQ(get(port(), "/api/version").status, 200);
}

TEST_F(AbnahmeKopfzeilen, GehaltenerTagGibt304OhneBild) {
  const Antwort erste = vorschau("Spiel.mp4");
  ASSERT_EQ(erste.status, 200);
  const std::string tag = erste.wert("etag");
  ASSERT_FALSE(tag.empty());
  struct Fall {
    std::string if_none_match;
    int status;
  };
  const std::vector<Fall> faelle = {
      {tag, 304},
      {"W/" + tag, 304},
      {"\"anders\", " + tag, 304},
      {"*", 304},
      {"\"anders\"", 200},
      {tag.substr(0, tag.size() - 1), 200},  // the closing quote missing: another tag
  };
  for (const Fall& f : faelle) {
    SCOPED_TRACE(f.if_none_match);
    const Antwort antwort = vorschau("Spiel.mp4", "If-None-Match: " + f.if_none_match + "\r\n");
    EXPECT_EQ(antwort.status, f.status);
    EXPECT_EQ(antwort.wert("etag"), tag);
    EXPECT_EQ(antwort.wert("cache-control"), erste.wert("cache-control"));
    if (f.status == 304) {
      EXPECT_TRUE(antwort.koerper.empty()) << antwort.koerper.size() << " bytes";
      EXPECT_FALSE(antwort.hat("content-length"));
    } else {
      EXPECT_TRUE(antwort.koerper == erste.koerper) << antwort.koerper.size() << " bytes";
    }
  }
}

// A NUL would end the name for the file system, so that "Spiel.mp4\0.x" answered
// for Spiel.mp4: every route that takes a name refuses it with its own 404 text,
// and nothing is written, renamed or re-dated.
TEST_F(AbnahmeKopfzeilen, NamenMitNulSindNichtGefunden) {
  struct Fall {
    const char* weg;  // GET with ?file=, or POST with the JSON body
    std::string file;
    std::string fehler;
  };
  using namespace std::string_literals;
  const std::string spiel_nul = "Videos/Spiel.mp4\0.x"s;
  const std::string nur_nul = "Spiel.mp4\0"s;
  const std::string clip_nul = "Clip.mp4\0.x"s;
  const std::vector<Fall> faelle = {
      {"/api/videos/meta", spiel_nul, "Video nicht gefunden: " + spiel_nul},
      {"/api/videos/vorschau", spiel_nul, "Video nicht gefunden: " + spiel_nul},
      {"/api/videos/probe", spiel_nul, "Video nicht gefunden: " + spiel_nul},
      {"/api/videos/meta", nur_nul, "Video nicht gefunden: " + nur_nul},
      {"/api/videos/vorschau", nur_nul, "Video nicht gefunden: " + nur_nul},
      {"/api/videos/datum", spiel_nul, "Video nicht gefunden."},
      {"/api/videos/datum", nur_nul, "Video nicht gefunden."},
      {"/api/videos/rename", spiel_nul, "Video nicht gefunden."},
      {"/api/videos/rename", nur_nul, "Video nicht gefunden."},
      {"/api/highlights/rename", clip_nul, "Highlight-Video nicht gefunden: " + clip_nul},
  };
  const fs::path vorschau_ordner = server_->ordner().orte().get_vorschau_dir();
  const fs::path highlights = server_->ordner().orte().get_highlights_dir();
  const std::set<std::string> videos_vorher = ordner_inhalt(videos());
  const std::set<std::string> vorschau_vorher = ordner_inhalt(vorschau_ordner);
  const std::set<std::string> highlights_vorher = ordner_inhalt(highlights);
  const auto zeit_vorher = fs::last_write_time(videos() / "Spiel.mp4");
  for (const Fall& f : faelle) {
    SCOPED_TRACE(std::string(f.weg) + " " + json(f.file).dump());
    const std::string weg = f.weg;
    Antwort antwort;
    if (weg == "/api/videos/datum") {
      antwort = post_json(port(), weg, json{{"file", f.file}, {"datum", "2020-01-01"}}.dump());
    } else if (weg.ends_with("/rename")) {
      antwort = post_json(port(), weg, json{{"file", f.file}, {"newName", "Gekapert"}}.dump());
    } else {
      antwort = get(port(), weg + "?file=" + prozent_kodiert(f.file));
    }
    EXPECT_EQ(antwort.status, 404) << antwort.koerper;
    EXPECT_EQ(als_json(antwort), json({{"error", f.fehler}})) << antwort.koerper;
  }
  EXPECT_EQ(ordner_inhalt(videos()), videos_vorher);
  EXPECT_EQ(ordner_inhalt(vorschau_ordner), vorschau_vorher);
  EXPECT_EQ(ordner_inhalt(highlights), highlights_vorher);
  EXPECT_EQ(fs::last_write_time(videos() / "Spiel.mp4"), zeit_vorher);
  EXPECT_EQ(get(port(), "/api/version").status, 200);
}

}  // namespace
}  // namespace fieldreel::test
