// The video library as the interface sees it, over HTTP against the server that
// create_server builds: recordings made by ffmpeg in the video folder are listed,
// probed, previewed and described; renames take the upload versions along;
// the start-up clean-up removes only stale working files and orphaned previews;
// bad files and hostile names get German errors and never reach outside the
// video folder.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <regex>
#include <set>

#include <nlohmann/json.hpp>

#include "common/text.hpp"
#include "abnahme_suite.hpp"
#include "render_medien.hpp"

namespace fieldreel::test {
namespace {

using nlohmann::json;

// Sets the modification time back from now by the file clock. The file must exist already, because
// this overload of last_write_time throws otherwise, and it must not be written again afterwards:
// a later write would make it look new. Callers therefore write first and age second.
void alter_setzen(const fs::path& pfad, std::chrono::hours alter) {
  fs::last_write_time(pfad, fs::file_time_type::clock::now() - alter);
}

// Recordings whose tags imitate the lines of ffmpeg's report, by file name.
const std::vector<std::pair<std::string, std::string>>& falsche_tags() {
  // The second part goes to ffmpeg unchanged as the value of -metadata. Both tags contradict the
  // real 2 s, 320×240 and 25 fps: a probe that fell for the first would report 36000 s and 16×16,
  // one that fell for the second 64×48 and 5 fps.
  static const std::vector<std::pair<std::string, std::string>> tags = {
      {"Falscher Kommentar.mp4", "comment=Duration: 10:00:00.00, Video: 16x16"},
      {"Falscher Titel.mp4", "title=Stream #0:0: Video: h264, yuv420p, 64x48, 5 fps"},
  };
  return tags;
}

// One server for the whole suite: making the recordings is the slow part.
class AbnahmeBibliothek : public AbnahmeSuite {
 protected:
  // Runs once before the first test of the suite, so the tests share one server and one folder,
  // and what one test changes the next one sees. Tests that alter a recording therefore use a copy
  // of their own (Datiert.mp4, Verschieben.mp4) or, as with Spiel.mp4, stand at the end.
  static void SetUpTestSuite() {
    server_ = new GestarteterServer();
    const fs::path videos = server_->ordner().orte().get_videos_dir();
    fs::create_directories(videos);
    testhilfe::medien_erzeugen({"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25:duration=2", "-f", "lavfi", "-i",
                                "sine=duration=2", "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p",
                                "-c:a", "aac", "-shortest", (videos / "Spiel.mp4").string()});
    // No second input and so no sound track, and a frame rate that is not a whole number:
    // 30000/1001 is about 29.97.
    testhilfe::medien_erzeugen({"-f", "lavfi", "-i", "testsrc2=size=320x180:rate=30000/1001:duration=2", "-c:v",
                                "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p",
                                (videos / "Ntsc ohne Ton.mp4").string()});
    // The picture lies in the root folder and not among the recordings, so it is no candidate for
    // the list.
    const fs::path cover = server_->ordner().wurzel() / "cover.png";
    testhilfe::medien_erzeugen({"-f", "lavfi", "-i", "color=c=red:s=400x400", "-frames:v", "1", cover.string()});
    // The order of the -map options makes the 400×400 picture video stream 0 and the real
    // recording video stream 1. Code that simply took the first video stream would report 400×400
    // instead of 320×240; attached_pic is the mark that tells the two apart.
    testhilfe::medien_erzeugen({"-i", cover.string(), "-i", (videos / "Spiel.mp4").string(), "-map", "0", "-map", "1",
                                "-c:v:0", "mjpeg", "-c:v:1", "copy", "-c:a", "copy", "-disposition:v:0", "attached_pic",
                                (videos / "Mit Cover.mp4").string()});
    // Copies the streams without encoding them again, so these files differ from Spiel.mp4 in
    // their tags while picture, length and rate stay the same. Spiel.mp4 has to be made before
    // this loop.
    for (const auto& [name, tag] : falsche_tags()) {
      testhilfe::medien_erzeugen({"-i", (videos / "Spiel.mp4").string(), "-c", "copy", "-metadata", tag,
                                  (videos / name).string()});
    }
    // The name makes this copy the upload version of Spiel.mp4: setting the date or renaming
    // Spiel.mp4 must take it along. The other copies have no such companion.
    fs::copy_file(videos / "Spiel.mp4", videos / "Spiel_HD.mp4");
    fs::copy_file(videos / "Spiel.mp4", videos / "Datiert.mp4");
    fs::copy_file(videos / "Spiel.mp4", videos / "-Minus.mp4");
    fs::copy_file(videos / "Spiel.mp4", videos / "Verschieben.mp4");
    fs::copy_file(videos / "Spiel.mp4", videos / "Prozent 5%d.mp4");
    // Exists, is not empty and has the right extension, so it is listed like a recording; it fails
    // only once something tries to read it as a video.
    datei_schreiben(videos / "Kein Video.mp4", std::string(4096, 'x'));
    // Without faststart the moov box is at the end: the first third holds none.
    const std::string ganz = datei_lesen((videos / "Spiel.mp4").string()).value_or("");
    datei_schreiben(videos / "Abgeschnitten.mp4", ganz.substr(0, ganz.size() / 3));
    // Outside the video folder, where no request may reach.
    fs::copy_file(videos / "Spiel.mp4", videos.parent_path() / "aussen.mp4");
    // Working files of an upload version: 13 hours old (stale) and 11 hours old.
    datei_schreiben(videos / "_downscaling_Alt_HD.mp4", "alt");
    alter_setzen(videos / "_downscaling_Alt_HD.mp4", std::chrono::hours(13));
    datei_schreiben(videos / "_downscaling_Jung_HD.mp4", "jung");
    alter_setzen(videos / "_downscaling_Jung_HD.mp4", std::chrono::hours(11));
    // A preview whose recording is gone.
    datei_schreiben(server_->ordner().orte().get_vorschau_dir() / "Weg__1234.jpg", "\xFF\xD8\xFF");
    // Comes last because the clean-up runs at the start: the aged working files and the orphaned
    // preview must already lie there, or StartAufraeumenEntferntNurVeraltetes would have nothing
    // to look at.
    server_->starten();
  }
  // The name is percent-encoded because the tests send spaces, "%", backslashes and even a NUL
  // byte. Callers pass either "Videos/<name>" or the bare name; the server is expected to find the
  // same recording for both.
  static Antwort abfrage(const std::string& weg, const std::string& file) {
    return get(port(), weg + "?file=" + prozent_kodiert(file));
  }
  // Uses EXPECT and not ASSERT, since ASSERT returns without a value and is possible only in void
  // functions. After a wrong status the caller goes on with whatever the body held.
  static json videoliste() {
    const Antwort antwort = get(port(), "/api/videos");
    EXPECT_EQ(antwort.status, 200);
    return als_json(antwort);
  }
  // Returns a copy of the entry, not a reference, so callers may pass the temporary that
  // videoliste() returns. The list must have "videos": operator[] of a const json does not add a
  // missing key. A recording that is not listed gives nullopt.
  static std::optional<json> eintrag(const json& liste, const std::string& name) {
    for (const json& e : liste["videos"]) {
      if (e["file"] == "Videos/" + name) return e;
    }
    return std::nullopt;
  }
};

TEST_F(AbnahmeBibliothek, StartAufraeumenEntferntNurVeraltetes) {
  EXPECT_FALSE(fs::exists(videos() / "_downscaling_Alt_HD.mp4"));
  EXPECT_TRUE(fs::exists(videos() / "_downscaling_Jung_HD.mp4"));
  EXPECT_FALSE(fs::exists(server_->ordner().orte().get_vorschau_dir() / "Weg__1234.jpg"));
  // Surviving the clean-up does not make a working file a recording: at 11 hours it is still on
  // the disk, but the list leaves it out.
  EXPECT_FALSE(eintrag(videoliste(), "_downscaling_Jung_HD.mp4"));
}

TEST_F(AbnahmeBibliothek, ListeMitDenFeldernDerAufnahmen) {
  const json liste = videoliste();
  EXPECT_EQ(liste["videosDir"], videos().string());
  std::vector<std::string> namen;
  // Accepts seconds with no fraction or with exactly six digits, such as 2026-09-23T12:00:00 or
  // 2026-09-23T12:00:00.123456. regex_match has to cover the whole text, so a time zone at the end
  // would fail.
  const std::regex zeit(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.\d{6})?)");
  for (const json& e : liste["videos"]) {
    const std::string datei = e.value("file", "");
    // rfind with position 0 looks at the start only and is thus a prefix test. It must be an
    // ASSERT, because substr(7) below cuts off exactly the seven characters of "Videos/" and
    // throws on a shorter text.
    ASSERT_EQ(datei.rfind("Videos/", 0), 0u) << e.dump();
    const std::string name = datei.substr(7);
    namen.push_back(name);
    SCOPED_TRACE(name);
    EXPECT_EQ(e["name"], fs::path(name).stem().string());
    EXPECT_TRUE(std::regex_match(e.value("mtime", ""), zeit)) << e.dump();
    EXPECT_EQ(e["size"], fs::file_size(videos() / name));
    // These fields are optional: an entry gets them once the recording's metadata has been asked
    // for, as MetadatenUndListe shows. An unknown value has to be left out; neither null nor 0 may
    // stand in for it.
    for (const char* feld : {"dauer", "breite", "hoehe"}) {
      if (e.contains(feld)) {
        EXPECT_TRUE(e[feld].is_number() && e[feld].get<double>() != 0) << e.dump();
      }
    }
  }
  // Compares bytes, not words: "-Minus.mp4" comes before "Abgeschnitten.mp4" because "-" is
  // smaller than "A", and "Spiel.mp4" before "Spiel_HD.mp4" because "." is smaller than "_".
  EXPECT_TRUE(std::is_sorted(namen.begin(), namen.end())) << liste.dump();
  for (const char* name : {"-Minus.mp4", "Mit Cover.mp4", "Ntsc ohne Ton.mp4", "Kein Video.mp4", "Abgeschnitten.mp4"}) {
    EXPECT_NE(std::find(namen.begin(), namen.end(), name), namen.end()) << name;
  }
  EXPECT_EQ(std::find(namen.begin(), namen.end(), "aussen.mp4"), namen.end());
}

TEST_F(AbnahmeBibliothek, ProbeGibtGroesseUndBildrate) {
  struct Fall {
    const char* name;
    json breite, hoehe;
    double fps;
  };
  const std::vector<Fall> faelle = {
      {"Spiel.mp4", 320, 240, 25.0},
      {"Ntsc ohne Ton.mp4", 320, 180, 30000.0 / 1001.0},
      {"Mit Cover.mp4", 320, 240, 25.0},  // the cover picture does not count
      {"-Minus.mp4", 320, 240, 25.0},     // a name that looks like an option is a file
  };
  for (const Fall& f : faelle) {
    SCOPED_TRACE(f.name);
    const Antwort antwort = abfrage("/api/videos/probe", std::string("Videos/") + f.name);
    ASSERT_EQ(antwort.status, 200) << antwort.koerper;
    const json probe = als_json(antwort);
    EXPECT_EQ(probe["width"], f.breite);
    EXPECT_EQ(probe["height"], f.hoehe);
    // Stops here on null, since get<double>() below throws on a value that is no number.
    ASSERT_TRUE(probe["fps"].is_number()) << antwort.koerper;
    // The tolerance admits a rate rounded to 29.97 but not one rounded to 30, which is about 0.03
    // away from 30000/1001.
    EXPECT_NEAR(probe["fps"].get<double>(), f.fps, 0.01);
  }
}

TEST_F(AbnahmeBibliothek, MetadatenUndListe) {
  struct Fall {
    const char* name;
    int breite, hoehe;
  };
  for (const Fall& f : {Fall{"Mit Cover.mp4", 320, 240}, Fall{"Ntsc ohne Ton.mp4", 320, 180}}) {
    SCOPED_TRACE(f.name);
    // Holds only while no earlier test has asked for the metadata of these two recordings, so a
    // new test that does so belongs further down. The probe requests of the test above leave the
    // list as it was. A missing entry would pass here and is caught by the ASSERT below.
    EXPECT_FALSE(eintrag(videoliste(), f.name).value_or(json::object()).contains("dauer"));  // the list never probes
    const Antwort antwort = abfrage("/api/videos/meta", f.name);
    ASSERT_EQ(antwort.status, 200) << antwort.koerper;
    const json meta = als_json(antwort);
    ASSERT_TRUE(meta["dauer"].is_number()) << antwort.koerper;
    // 0.05 s is a little more than one frame, which lasts 0.04 s at 25 fps; sound and picture need
    // not end at the same instant.
    EXPECT_NEAR(meta["dauer"].get<double>(), 2.0, 0.05);
    EXPECT_EQ(meta["breite"], f.breite);
    EXPECT_EQ(meta["hoehe"], f.hoehe);
    const std::optional<json> e = eintrag(videoliste(), f.name);
    ASSERT_TRUE(e);
    // Compared exactly, without a tolerance: the list has to repeat the number that the metadata
    // request returned.
    EXPECT_EQ((*e)["dauer"], meta["dauer"]);
    EXPECT_EQ((*e)["breite"], f.breite);
    EXPECT_EQ((*e)["hoehe"], f.hoehe);
  }
}

// The tags are the file's words, not ffmpeg's: meta, probe, the list and the
// preview all see the 2-s 320×240 recording at 25 fps that the file holds.
TEST_F(AbnahmeBibliothek, TagsDerAufnahmeTaeuschenKeineProbe) {
  for (const auto& [name, tag] : falsche_tags()) {
    SCOPED_TRACE(name + " mit " + tag);
    const Antwort meta = abfrage("/api/videos/meta", name);
    ASSERT_EQ(meta.status, 200) << meta.koerper;
    const json m = als_json(meta);
    ASSERT_TRUE(m["dauer"].is_number()) << meta.koerper;
    EXPECT_NEAR(m["dauer"].get<double>(), 2.0, 0.05);
    EXPECT_EQ(m["breite"], 320);
    EXPECT_EQ(m["hoehe"], 240);
    const std::optional<json> e = eintrag(videoliste(), name);
    ASSERT_TRUE(e);
    EXPECT_EQ((*e)["dauer"], m["dauer"]);
    EXPECT_EQ((*e)["breite"], 320);
    EXPECT_EQ((*e)["hoehe"], 240);
    const Antwort probe = abfrage("/api/videos/probe", "Videos/" + name);
    ASSERT_EQ(probe.status, 200) << probe.koerper;
    // Compares the whole object, so an additional field would fail as well. The rate must be 25
    // exactly; the 5 fps of the title tag must not show up.
    EXPECT_EQ(als_json(probe), json({{"width", 320}, {"height", 240}, {"fps", 25.0}}));
    const Antwort vorschau = abfrage("/api/videos/vorschau", name);
    EXPECT_EQ(vorschau.status, 200) << vorschau.koerper;
    EXPECT_EQ(vorschau.wert("content-type"), "image/jpeg");
  }
}

TEST_F(AbnahmeBibliothek, VorschauIstJpegUndKommtAusDemZwischenspeicher) {
  // Asked for with "Videos/" in front, while the second call below uses the bare name. Both must
  // lead to the same stored picture.
  const Antwort erste = abfrage("/api/videos/vorschau", "Videos/Mit Cover.mp4");
  ASSERT_EQ(erste.status, 200) << erste.koerper;
  EXPECT_EQ(erste.wert("content-type"), "image/jpeg");
  EXPECT_EQ(erste.wert("content-length"), std::to_string(erste.koerper.size()));
  EXPECT_EQ(erste.wert("cache-control").rfind("private", 0), 0u) << erste.wert("cache-control");
  ASSERT_GE(erste.koerper.size(), 100u);
  // FF D8 is the marker that opens a JPEG file.
  EXPECT_EQ(erste.koerper.substr(0, 2), "\xFF\xD8");
  // A second call reads the stored picture: mark it and get the mark back.
  const std::string schluessel = "Mit Cover__" + std::to_string(fs::file_size(videos() / "Mit Cover.mp4"));
  // The key is the file name without extension, two underscores and the recording's size in bytes.
  // A recording replaced by one of another size therefore gets another key and not the old
  // picture.
  const fs::path gespeichert = server_->ordner().orte().get_vorschau_dir() / (schluessel + ".jpg");
  ASSERT_TRUE(fs::is_regular_file(gespeichert));
  // Compared inside EXPECT_TRUE, so that a failure does not print the bytes of two pictures.
  EXPECT_TRUE(datei_lesen(gespeichert.string()) == erste.koerper);
  // Still begins like a JPEG, but no encoder would produce the text behind it: if it comes back,
  // the answer was read from the stored file and not made anew. The space also ends the last hex
  // escape.
  const std::string markiert = "\xFF\xD8\xFF zwischengespeichert";
  datei_schreiben(gespeichert, markiert);
  // A cache file counts only with its recording's time; on a loaded machine the
  // rewrite can come seconds after the recording was made.
  fs::last_write_time(gespeichert, fs::last_write_time(videos() / "Mit Cover.mp4"));
  const Antwort zweite = abfrage("/api/videos/vorschau", "Mit Cover.mp4");
  EXPECT_EQ(zweite.status, 200);
  EXPECT_EQ(zweite.koerper, markiert);
  // Only a request that names the recording's current version (size and date
  // as the list gives them) may be kept by the web view for long.
  const std::optional<json> e = eintrag(videoliste(), "Mit Cover.mp4");
  ASSERT_TRUE(e);
  // The version is "<size>-<mtime>", for example "1000-2026-09-23T12:00:00" for a recording of
  // 1000 bytes. Both parts are taken from the list entry, as the web view would take them.
  const std::string version = std::to_string((*e)["size"].get<std::uint64_t>()) + "-" + (*e)["mtime"].get<std::string>();
  const Antwort lange = get(port(), "/api/videos/vorschau?file=" + prozent_kodiert("Mit Cover.mp4") +
                                        "&v=" + prozent_kodiert(version));
  EXPECT_EQ(lange.status, 200);
  // 2592000 seconds are 30 days. The first answer, to a request without a version, must not carry
  // this value, or a changed recording would keep its old preview for that long.
  EXPECT_EQ(lange.wert("cache-control"), "private, max-age=2592000");
  EXPECT_NE(erste.wert("cache-control"), "private, max-age=2592000");
}

// "%d" in a name is no pattern for the image writer: the preview lands under
// the recording's own key.
TEST_F(AbnahmeBibliothek, VorschauEinesNamensMitProzent) {
  // The name also tests the query: sent as it stands, "%d." would be a broken escape, so abfrage
  // has to turn "%" into "%25".
  const Antwort antwort = abfrage("/api/videos/vorschau", "Prozent 5%d.mp4");
  ASSERT_EQ(antwort.status, 200) << antwort.koerper;
  EXPECT_EQ(antwort.koerper.substr(0, 2), "\xFF\xD8");
  const std::string schluessel = "Prozent 5%d__" + std::to_string(fs::file_size(videos() / "Prozent 5%d.mp4"));
  const fs::path gespeichert = server_->ordner().orte().get_vorschau_dir() / (schluessel + ".jpg");
  EXPECT_TRUE(datei_lesen(gespeichert.string()) == antwort.koerper);
}

TEST_F(AbnahmeBibliothek, KaputteDateienBekommenDeutscheFehler) {
  for (const char* name : {"Kein Video.mp4", "Abgeschnitten.mp4"}) {
    SCOPED_TRACE(name);
    const Antwort vorschau = abfrage("/api/videos/vorschau", name);
    // The three requests treat an unreadable file differently: the preview has nothing to send and
    // fails, while metadata and probe succeed and say that nothing is known, the one with an empty
    // object, the other with three nulls.
    EXPECT_EQ(vorschau.status, 500);
    EXPECT_EQ(als_json(vorschau)["error"], "Kein Vorschaubild möglich.");
    const Antwort meta = abfrage("/api/videos/meta", name);
    EXPECT_EQ(meta.status, 200);
    EXPECT_EQ(als_json(meta), json::object());
    const Antwort probe = abfrage("/api/videos/probe", name);
    EXPECT_EQ(probe.status, 200) << probe.koerper;
    EXPECT_EQ(als_json(probe), json::parse(R"({"width":null,"height":null,"fps":null})"));
  }
  // Nothing stored for them, so the next request tries again.
  for (const std::string& datei : ordner_inhalt(server_->ordner().orte().get_vorschau_dir())) {
    EXPECT_EQ(datei.find("Kein Video__"), std::string::npos) << datei;
    EXPECT_EQ(datei.find("Abgeschnitten__"), std::string::npos) << datei;
  }
}

// Hostile names: only the last path component counts, and it is looked up in
// the video folder alone; nothing outside it is read, renamed or touched.
TEST_F(AbnahmeBibliothek, NamenVerlassenDenVideoordnerNie) {
  const fs::path daten = videos().parent_path();
  // The names in the data folder and in the root folder are noted before the first request and
  // compared at the end, so a file that was moved out, created or removed there shows up even if
  // the answer looked right.
  const std::set<std::string> vorher = ordner_inhalt(daten);
  const std::set<std::string> wurzel_vorher = ordner_inhalt(server_->ordner().wurzel());
  // The length 24 is needed to keep the NUL byte: 9 for "Spiel.mp4", 1 for the NUL, 14 for
  // "/../aussen.mp4". Without it the string would end at the NUL and name Spiel.mp4, which exists,
  // and the 404 below would fail.
  const std::vector<std::string> namen = {"../aussen.mp4", "..\\aussen.mp4", "Videos/../aussen.mp4",
                                         std::string("Spiel.mp4\0/../aussen.mp4", 24), "/etc/passwd", "-i"};
  for (const std::string& file : namen) {
    SCOPED_TRACE(file);
    for (const char* weg : {"/api/videos/probe", "/api/videos/meta", "/api/videos/vorschau"}) {
      const Antwort antwort = abfrage(weg, file);
      EXPECT_EQ(antwort.status, 404) << weg << " " << antwort.koerper;
      // The message repeats the name as it was sent, path and NUL included, and not the shortened
      // one that was looked up.
      EXPECT_EQ(als_json(antwort)["error"], "Video nicht gefunden: " + file) << weg;
    }
    const Antwort umbenennen =
        post_json(port(), "/api/videos/rename", json{{"file", file}, {"newName", "Gekapert"}}.dump());
    EXPECT_EQ(umbenennen.status, 404);
    EXPECT_EQ(als_json(umbenennen)["error"], "Video nicht gefunden.");
    const Antwort datum = post_json(port(), "/api/videos/datum", json{{"file", file}, {"datum", "2020-01-01"}}.dump());
    EXPECT_EQ(datum.status, 404);
  }
  // New names with path parts stay inside the video folder too.
  for (const std::string neu : {"../../Hinaus", "..\\..\\Hinaus", "-Hinaus"}) {
    SCOPED_TRACE(neu);
    const Antwort antwort =
        post_json(port(), "/api/videos/rename", json{{"file", "Videos/Verschieben.mp4"}, {"newName", neu}}.dump());
    // Both outcomes are allowed: the server may refuse such a name or reduce it to a plain file
    // name. What counts is where the file ends up, and this is checked only after a success.
    EXPECT_TRUE(antwort.status == 200 || antwort.status == 400) << antwort.koerper;
    if (antwort.status == 200) {
      const json ergebnis = als_json(antwort);
      // Exactly one file, since Verschieben.mp4 has no upload version to take along.
      ASSERT_EQ(ergebnis["renamed"].size(), 1u) << antwort.koerper;
      const std::string ziel = ergebnis["renamed"][0]["to"];
      EXPECT_EQ(ziel.find('/'), ziel.rfind('/')) << ziel;  // "Videos/<name>", nothing more
      EXPECT_TRUE(fs::is_regular_file(videos() / ziel.substr(7))) << ziel;
      // Gives the recording its old name back. The next round asks for Verschieben.mp4 again, and
      // the check right below expects it in either case.
      post_json(port(), "/api/videos/rename", json{{"file", ziel}, {"newName", "Verschieben"}}.dump());
    }
    EXPECT_TRUE(fs::is_regular_file(videos() / "Verschieben.mp4"));
  }
  EXPECT_EQ(ordner_inhalt(daten), vorher);
  EXPECT_EQ(ordner_inhalt(server_->ordner().wurzel()), wurzel_vorher);
  EXPECT_TRUE(fs::is_regular_file(daten / "aussen.mp4"));
}

TEST_F(AbnahmeBibliothek, DateistammMeldungenSindWoertlich) {
  struct Fall {
    std::string neu;
    std::string meldung;
  };
  // The cases also fix which rule wins. "Lpt1.mov" loses its video extension before the name is
  // checked, so the message says "Lpt1"; three spaces count as empty and not as a trailing space;
  // "Nul." is refused for its dot and not as a reserved name. 121 characters are one more than
  // allowed.
  const std::vector<Fall> faelle = {
      {"con", "\"con\" ist unter Windows ein reservierter Name."},
      {"Lpt1.mov", "\"Lpt1\" ist unter Windows ein reservierter Name."},
      {"   ", "Neuer Name darf nicht leer sein."},
      {"Nul.", "Neuer Name darf nicht mit Punkt oder Leerzeichen enden."},
      {"a:b", "Diese Zeichen sind in Dateinamen nicht erlaubt: < > : \" / \\ | ? *"},
      {"tab\tname", "Diese Zeichen sind in Dateinamen nicht erlaubt: < > : \" / \\ | ? *"},
      {std::string(121, 'x'), "Neuer Name ist zu lang (höchstens 120 Zeichen)."},
      {"Ntsc_HD", "Namen, die auf \"_HD\" oder \"_HD (Zahl)\" enden, sind den Upload-Fassungen vorbehalten."},
      {"Ntsc_HD (2)", "Namen, die auf \"_HD\" oder \"_HD (Zahl)\" enden, sind den Upload-Fassungen vorbehalten."},
  };
  for (const Fall& f : faelle) {
    SCOPED_TRACE(f.neu);
    const Antwort antwort =
        post_json(port(), "/api/videos/rename", json{{"file", "Videos/Ntsc ohne Ton.mp4"}, {"newName", f.neu}}.dump());
    EXPECT_EQ(antwort.status, 400);
    EXPECT_EQ(als_json(antwort), json({{"error", f.meldung}}));
  }
  // The nine refusals share one recording, so a single wrongly accepted name would already have
  // moved it away.
  EXPECT_TRUE(fs::is_regular_file(videos() / "Ntsc ohne Ton.mp4"));
}

// The file clock cannot hold every year: a typo for 2026 once stored 1901 and
// reported success. Days outside 1970 … 2200 are refused and change nothing;
// the first and the last day are kept as given.
TEST_F(AbnahmeBibliothek, DatumAusserhalbDerDateiuhrWirdAbgewiesen) {
  const auto datum_setzen = [](const std::string& datum) {
    return post_json(port(), "/api/videos/datum", json{{"file", "Videos/Datiert.mp4"}, {"datum", datum}}.dump());
  };
  // Gives the recording a known date first. After each refusal below the list must still show this
  // day, which proves that nothing was written before the check.
  ASSERT_EQ(datum_setzen("2024-05-01").status, 200);
  const std::string ausserhalb = "Das Datum muss zwischen dem 1.1.1970 und dem 31.12.2200 liegen.";
  struct Fall {
    const char* datum;
    const char* grund;
  };
  const Fall abgewiesen[] = {
      {"2926-09-23", "a typo for 2026, past the end of the file clock"},
      {"1600-01-01", "before the epoch, wrapped into 2184"},
      {"1969-12-31", "the day before the first"},
      {"2201-01-01", "the day after the last"},
      {"9999-12-31", "the largest year that can be written"},
      {"0001-01-01", "the smallest"},
  };
  for (const Fall& f : abgewiesen) {
    SCOPED_TRACE(std::string(f.datum) + ": " + f.grund);
    const Antwort antwort = datum_setzen(f.datum);
    EXPECT_EQ(antwort.status, 400);
    EXPECT_EQ(als_json(antwort), json({{"error", ausserhalb}}));
    // A missing entry becomes an empty object, whose "mtime" is null, so the comparison fails
    // instead of the test crashing. A date without a time is stored as noon, hence T12:00:00.
    EXPECT_EQ(eintrag(videoliste(), "Datiert.mp4").value_or(json::object())["mtime"], "2024-05-01T12:00:00");
  }
  for (const char* datum : {"1970-01-01", "2200-12-31"}) {
    SCOPED_TRACE(datum);
    const Antwort antwort = datum_setzen(datum);
    ASSERT_EQ(antwort.status, 200) << antwort.koerper;
    EXPECT_EQ(eintrag(videoliste(), "Datiert.mp4").value_or(json::object())["mtime"], std::string(datum) + "T12:00:00");
  }
}

// Renames Spiel.mp4 for good, although earlier tests read it by that name. GoogleTest runs the
// tests of a suite in the order they are written unless told to shuffle, so this one has to stay
// last.
TEST_F(AbnahmeBibliothek, DatumUndUmbenennenNehmenDieUploadFassungMit) {
  const Antwort datum =
      post_json(port(), "/api/videos/datum", json{{"file", "Videos/Spiel.mp4"}, {"datum", "2026-09-23"}}.dump());
  ASSERT_EQ(datum.status, 200) << datum.koerper;
  EXPECT_EQ(als_json(datum), json::parse(R"({"ok":true,"files":["Videos/Spiel.mp4","Videos/Spiel_HD.mp4"]})"));
  const json liste = videoliste();
  for (const char* name : {"Spiel.mp4", "Spiel_HD.mp4"}) {
    const std::optional<json> e = eintrag(liste, name);
    ASSERT_TRUE(e) << name;
    EXPECT_EQ((*e)["mtime"], "2026-09-23T12:00:00") << name;
  }

  const Antwort antwort =
      post_json(port(), "/api/videos/rename", json{{"file", "Videos/Spiel.mp4"}, {"newName", "Neu.mov"}}.dump());
  ASSERT_EQ(antwort.status, 200) << antwort.koerper;
  // The ".mov" typed by the user is dropped as a video extension and the recording keeps its own
  // ".mp4". The upload version gets the new stem with its "_HD" behind it, and the canonical pair
  // names the recording itself, not the upload version.
  EXPECT_EQ(als_json(antwort), json::parse(R"({"ok": true,
      "renamed": [{"from": "Videos/Spiel.mp4", "to": "Videos/Neu.mp4"},
                  {"from": "Videos/Spiel_HD.mp4", "to": "Videos/Neu_HD.mp4"}],
      "canonicalFrom": "Videos/Spiel.mp4", "canonicalTo": "Videos/Neu.mp4"})"));
  EXPECT_TRUE(fs::is_regular_file(videos() / "Neu.mp4"));
  EXPECT_TRUE(fs::is_regular_file(videos() / "Neu_HD.mp4"));
  EXPECT_FALSE(fs::exists(videos() / "Spiel.mp4"));
  EXPECT_FALSE(fs::exists(videos() / "Spiel_HD.mp4"));
  const json danach = videoliste();
  EXPECT_TRUE(eintrag(danach, "Neu_HD.mp4"));
  EXPECT_FALSE(eintrag(danach, "Spiel.mp4"));
  // A name with a dot but no video extension keeps its dot.
  const Antwort punkt =
      post_json(port(), "/api/videos/rename", json{{"file", "Videos/Neu.mp4"}, {"newName", "1. FC Köln"}}.dump());
  ASSERT_EQ(punkt.status, 200) << punkt.koerper;
  EXPECT_TRUE(fs::is_regular_file(videos() / "1. FC Köln.mp4"));
  // The upload version follows a second rename too, so it is found by its current name and not by
  // the one it was made under.
  EXPECT_TRUE(fs::is_regular_file(videos() / "1. FC Köln_HD.mp4"));
}

}  // namespace
}  // namespace fieldreel::test
