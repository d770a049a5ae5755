// The routes /api/videos/vorschau, /api/videos/meta and /api/videos/probe.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "library/vorschau_routen.hpp"
#include "platform/datei.hpp"
#include "vorschau_umgebung.hpp"

namespace fieldreel::test {
namespace {

// Calls the functions behind the routes directly, without a server. Metadata and probe answer with
// status and JSON body; the preview gives either a picture or such an answer as its error.
class VorschauRouten : public VorschauUmgebung {
 protected:
  void SetUp() override {
    VorschauUmgebung::SetUp();
    cache_ = std::make_unique<library::VorschauCache>(*orte_);
  }
  std::unique_ptr<library::VorschauCache> cache_;
};

HandlerAntwort fehler_von(const std::variant<library::VorschauBild, HandlerAntwort>& antwort) {
  EXPECT_TRUE(std::holds_alternative<HandlerAntwort>(antwort));
  // EXPECT_TRUE does not stop the test, and std::get would throw if a picture were held, so an
  // empty answer is returned in that case.
  return std::holds_alternative<HandlerAntwort>(antwort) ? std::get<HandlerAntwort>(antwort) : HandlerAntwort{};
}

TEST_F(VorschauRouten, UnbekannteNamenSind404MitDemGesendetenNamen) {
  // Exists, but one level outside the video folder; neither "../x.mp4" nor "C:/Windows/x.mp4" may
  // reach it.
  lege_an(wurzel_ / "x.mp4", "liegt nicht im Videoordner");
  fs::create_directories(videos() / "Ordner.mp4");
  // Three kinds of failure: names such as "", "Videos/" and ".." that leave no file name, names
  // that do not exist in the folder, and "Ordner.mp4", which exists but is a folder.
  for (const char* file : {"", "Videos/Fehlt.mp4", "C:/Windows/x.mp4", "../x.mp4", "Videos/", "Ordner.mp4", ".."}) {
    SCOPED_TRACE(file);
    // The message repeats the name exactly as it was sent, not the shortened one used for the
    // search.
    const nlohmann::json erwartet{{"error", std::string("Video nicht gefunden: ") + file}};
    const HandlerAntwort meta = library::videos_meta_antwort(file, orte(), *cache_);
    EXPECT_EQ(meta.status, 404);
    EXPECT_EQ(meta.koerper, erwartet);
    const HandlerAntwort probe = library::videos_probe_antwort(file, orte());
    EXPECT_EQ(probe.status, 404);
    EXPECT_EQ(probe.koerper, erwartet);
    const HandlerAntwort vorschau = fehler_von(library::videos_vorschau_antwort(file, "", orte(), *cache_));
    EXPECT_EQ(vorschau.status, 404);
    EXPECT_EQ(vorschau.koerper, erwartet);
  }
  // The name is checked first; ffmpeg must not be started for an unknown recording.
  EXPECT_TRUE(aufrufe().empty());
}

TEST_F(VorschauRouten, NurDieLetztePfadkomponenteZaehlt) {
  clip("x.mp4");
  // Everything up to the last slash or backslash is dropped, so "/etc/x.mp4" means the x.mp4 in
  // the video folder, whatever the path in front of it says.
  for (const char* file : {"Videos/x.mp4", "C:\\Windows\\x.mp4", "/etc/x.mp4", "x.mp4"}) {
    SCOPED_TRACE(file);
    const HandlerAntwort meta = library::videos_meta_antwort(file, orte(), *cache_);
    EXPECT_EQ(meta.status, 200);
    EXPECT_EQ(meta.koerper, (nlohmann::json{{"dauer", 4.0}, {"breite", 320}, {"hoehe", 240}}));
  }
}

TEST_F(VorschauRouten, ProbeGibtBreiteHoeheUndBildrate) {
  clip("Spiel.mp4");
  // 30000 / 1001 is 29.97003, expected below as 29.97.
  clip("Abend.mp4", {.rate = "30000/1001", .mit_ton = false, .breite = 426, .hoehe = 240});
  clip("Titel.mp4", {.mit_titelbild = true});
  lege_an(videos() / "Notiz.mp4", "kein Video\n");
  struct Fall {
    const char* file;
    // Unlike the metadata route, which leaves unknown keys out, the probe keeps all three keys and
    // sets them to null. A file without a video stream is still a 200.
    nlohmann::json erwartet;
  };
  for (const Fall& fall : std::vector<Fall>{
           {"Videos/Spiel.mp4", {{"width", 320}, {"height", 240}, {"fps", 25.0}}},
           {"Videos/Abend.mp4", {{"width", 426}, {"height", 240}, {"fps", 29.97}}},
           {"Videos/Titel.mp4", {{"width", 320}, {"height", 240}, {"fps", 25.0}}},
           {"Videos/Notiz.mp4", {{"width", nullptr}, {"height", nullptr}, {"fps", nullptr}}},
       }) {
    const HandlerAntwort antwort = library::videos_probe_antwort(fall.file, orte());
    EXPECT_EQ(antwort.status, 200) << fall.file;
    EXPECT_EQ(antwort.koerper, fall.erwartet) << fall.file;
  }
  // Light probes are not cached: one report run per request.
  EXPECT_EQ(aufrufe().size(), 4u);
  library::videos_probe_antwort("Videos/Spiel.mp4", orte());
  // The same recording again, and one more run.
  EXPECT_EQ(aufrufe().size(), 5u);
}

TEST_F(VorschauRouten, ProbeOhneFfmpegIst500MitDemGrund) {
  clip("Spiel.mp4");
  fs::remove(wurzel_ / "programm" / "ffmpeg" / "ffmpeg");
  const std::string pfad = std::getenv("PATH") ? std::getenv("PATH") : "";
  setenv("PATH", (wurzel_ / "leer").c_str(), 1);
  const HandlerAntwort antwort = library::videos_probe_antwort("Videos/Spiel.mp4", orte());
  // Nothing is cached yet, so all three requests would need ffmpeg. They differ in what they tell:
  // the probe names the reason, the preview has one general message, and the metadata route
  // answers 200 with an empty object.
  const HandlerAntwort bild = fehler_von(library::videos_vorschau_antwort("Videos/Spiel.mp4", "", orte(), *cache_));
  const HandlerAntwort meta = library::videos_meta_antwort("Videos/Spiel.mp4", orte(), *cache_);
  // Restored before the checks, as the later tests need the old PATH.
  setenv("PATH", pfad.c_str(), 1);
  EXPECT_EQ(antwort.status, 500);
  EXPECT_EQ(antwort.koerper, (nlohmann::json{{"error", "ffmpeg wurde nicht gefunden (weder im App-Ordner noch im PATH)."}}));
  EXPECT_EQ(bild.status, 500);
  EXPECT_EQ(bild.koerper, (nlohmann::json{{"error", "Kein Vorschaubild möglich."}}));
  EXPECT_EQ(meta.status, 200);
  EXPECT_EQ(meta.koerper, nlohmann::json::object());
}

TEST_F(VorschauRouten, VorschauIstEinJpegMitPassenderCacheZeit) {
  const fs::path aufnahme = clip("Spiel.mp4");
  const auto antwort = library::videos_vorschau_antwort("Videos/Spiel.mp4", "", orte(), *cache_);
  ASSERT_TRUE(std::holds_alternative<library::VorschauBild>(antwort));
  const library::VorschauBild& bild = std::get<library::VorschauBild>(antwort);
  EXPECT_EQ(bild.content_type, "image/jpeg");
  EXPECT_TRUE(ist_jpeg(bild.inhalt));
  EXPECT_EQ(bild.inhalt, lies(bild.pfad));
  // Without a version in the request the browser may keep the picture but has to ask again before
  // using it.
  EXPECT_EQ(bild.cache_control, "private, no-cache");

  const std::string version = library::vorschau_version(aufnahme);
  // Searching only at position 0 makes this a prefix test: the version starts with the size in
  // bytes, followed by "-20".
  EXPECT_EQ(version.rfind(std::to_string(fs::file_size(aufnahme)) + "-20", 0), 0u) << version;
  // Needs no library:: because the VorschauCache argument brings that namespace into the search.
  const auto lang = videos_vorschau_antwort("Videos/Spiel.mp4", version, orte(), *cache_);
  ASSERT_TRUE(std::holds_alternative<library::VorschauBild>(lang));
  // 2592000 s are 30 days. The long time is right only because the version sent is the current
  // one: any change of the recording changes the version and thus the address.
  EXPECT_EQ(std::get<library::VorschauBild>(lang).cache_control, "private, max-age=2592000");
  // The etag depends on the recording, not on whether a version was sent.
  EXPECT_EQ(std::get<library::VorschauBild>(lang).etag, bild.etag);

  // A new modification time is a new version: the old address no longer gets the long time.
  platform::Dateizeiten zeiten;
  ASSERT_FALSE(platform::lies_dateizeiten(aufnahme, zeiten));
  // Only the time changes and the size stays, so version and etag must both contain the time.
  zeiten.aenderung += std::chrono::hours(1);
  ASSERT_FALSE(platform::setze_dateizeiten(aufnahme, zeiten));
  const auto spaeter = videos_vorschau_antwort("Videos/Spiel.mp4", version, orte(), *cache_);
  ASSERT_TRUE(std::holds_alternative<library::VorschauBild>(spaeter));
  // An outdated version is no error: the picture is delivered all the same, but without the long
  // time, so the old address cannot hold on to it.
  EXPECT_EQ(std::get<library::VorschauBild>(spaeter).cache_control, "private, no-cache");
  EXPECT_NE(std::get<library::VorschauBild>(spaeter).etag, bild.etag);
  EXPECT_NE(library::vorschau_version(aufnahme), version);
}

TEST_F(VorschauRouten, KeinBildIst500) {
  lege_an(videos() / "Notiz.mp4", "kein Video\n");
  const HandlerAntwort antwort = fehler_von(library::videos_vorschau_antwort("Videos/Notiz.mp4", "", orte(), *cache_));
  // A picture that cannot be made is an error, whereas missing metadata for the same file are a
  // normal, empty answer.
  EXPECT_EQ(antwort.status, 500);
  EXPECT_EQ(antwort.koerper, (nlohmann::json{{"error", "Kein Vorschaubild möglich."}}));
  const HandlerAntwort meta = library::videos_meta_antwort("Videos/Notiz.mp4", orte(), *cache_);
  EXPECT_EQ(meta.status, 200);
  EXPECT_EQ(meta.koerper, nlohmann::json::object());
}

}  // namespace
}  // namespace fieldreel::test
