// Previews and metadata made with the real ffmpeg from tiny recordings.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>

#include "common/text.hpp"
#include "ffmpeg/ffmpeg_lauf.hpp"
#include "ffmpeg/probe_bericht.hpp"
#include "library/meta_datei.hpp"
#include "library/vorschau_cache.hpp"
#include "platform/datei.hpp"
#include "vorschau_umgebung.hpp"

namespace fieldreel::test {
namespace {

// Every test gets its own cache on the fixture's folders. Recorded ffmpeg calls are the measure
// here: whether a result was made anew or read from the folder shows in how many lines were added.
class VorschauCacheTest : public VorschauUmgebung {
 protected:
  // Uses the size the recording has now, so the same path gives another stem once a file of
  // different size has replaced it.
  std::string stamm(const fs::path& aufnahme) const {
    return library::vorschau_stamm(aufnahme.filename().string(), fs::file_size(aufnahme));
  }
  // The frame size of an image, as ffmpeg reads it.
  std::optional<std::pair<int, int>> bildgroesse(const fs::path& bild) {
    // Calls echtes_ffmpeg_ directly, so this run does not become the last recorded call, which a
    // test looks at afterwards. "-pattern_type none" makes ffmpeg open a name with "%d" as it
    // stands. The run names no output and ends with an error code, but the report is still in the
    // error text.
    const ffmpeg::FfmpegAusgabe lauf =
        ffmpeg::ffmpeg_ausgabe({echtes_ffmpeg_.string(), "-hide_banner", "-pattern_type", "none", "-i", "file:" + bild.string()}, std::chrono::seconds(30));
    return ffmpeg::video_groesse_aus_bericht(lauf.fehler);
  }
  // Only frame runs carry "-frames:v"; report runs are not counted.
  std::size_t bildlaeufe() const {
    const auto zeilen = aufrufe();
    return std::count_if(zeilen.begin(), zeilen.end(),
                         [](const std::string& z) { return z.find("-frames:v") != std::string::npos; });
  }
  // Sets the recording's modification time one hour later.
  static void spaeter(const fs::path& pfad) {
    platform::Dateizeiten zeiten;
    ASSERT_FALSE(platform::lies_dateizeiten(pfad, zeiten));
    // The other times go back as they were read.
    zeiten.aenderung += std::chrono::hours(1);
    ASSERT_FALSE(platform::setze_dateizeiten(pfad, zeiten));
  }

  void SetUp() override {
    VorschauUmgebung::SetUp();
    // Comes after the base SetUp because the cache is built on *orte_.
    cache_ = std::make_unique<library::VorschauCache>(*orte_);
  }

  std::unique_ptr<library::VorschauCache> cache_;
};

struct ClipFall {
  const char* name;
  ClipArt art;
  int breite, hoehe;  // of the recording
};

TEST_F(VorschauCacheTest, BildUndMetadatenFuerJedeArtVonAufnahme) {
  // Besides the plain recording: a fractional rate without sound, a cover picture, a "%d" that
  // ffmpeg could take for a pattern, and a leading dash that it could take for an option.
  const std::vector<ClipFall> faelle = {
      {"Spiel.mp4", {}, 320, 240},
      {"Abend.mp4", {.rate = "30000/1001", .mit_ton = false, .breite = 426, .hoehe = 240}, 426, 240},
      {"Titel.mp4", {.mit_titelbild = true}, 320, 240},
      {"Spiel 5%d.mp4", {}, 320, 240},
      {"-x.mp4", {.mit_ton = false}, 320, 240},
  };
  for (const ClipFall& fall : faelle) {
    SCOPED_TRACE(fall.name);
    const fs::path aufnahme = clip(fall.name, fall.art);
    const nlohmann::json meta = cache_->lies_video_meta(aufnahme);
    EXPECT_EQ(meta, (nlohmann::json{{"dauer", 4.0}, {"breite", fall.breite}, {"hoehe", fall.hoehe}}));
    // Stored although "ffmpeg -i" without an output ends with code 1.
    EXPECT_EQ(library::lies_meta_datei(vorschau(), fall.name, fs::file_size(aufnahme)), meta);

    const auto bild = cache_->erzeuge_vorschau(aufnahme);
    ASSERT_TRUE(bild);
    EXPECT_EQ(*bild, vorschau() / (stamm(aufnahme) + ".jpg"));
    EXPECT_TRUE(ist_jpeg(lies(*bild)));
    const auto groesse = bildgroesse(*bild);
    ASSERT_TRUE(groesse);
    EXPECT_EQ(groesse->first, 360);
    EXPECT_EQ(groesse->second % 2, 0);
    // For 426x240 the exact height is 360 * 240 / 426 = 202.8, for 320x240 it is 270. The
    // tolerance leaves room for rounding to an even number.
    EXPECT_NEAR(groesse->second, 360.0 * fall.hoehe / fall.breite, 2.0);
    // A tenth of the 4.0 s. The space after the number makes sure that it ends there.
    EXPECT_NE(aufrufe().back().find("-ss 0.40 "), std::string::npos) << aufrufe().back();
  }
  // Nothing but the two files per recording: no "Spiel 51…" from a pattern, no leftovers.
  std::set<std::string> erwartet;
  for (const ClipFall& fall : faelle) {
    const std::string s = stamm(videos() / fall.name);
    erwartet.insert({s + ".jpg", s + ".json"});
  }
  EXPECT_EQ(inhalt(vorschau()), erwartet);
}

TEST_F(VorschauCacheTest, ZweiteAnfrageLiestNurDieDatei) {
  const fs::path aufnahme = clip("Spiel.mp4");
  const auto erstes = cache_->erzeuge_vorschau(aufnahme);
  ASSERT_TRUE(erstes);
  // The picture needs the duration first, so a single request already causes both runs.
  const std::size_t laeufe = aufrufe().size();
  EXPECT_EQ(laeufe, 2u);  // one report, one frame
  EXPECT_EQ(cache_->ffmpeg_laeufe(), laeufe);
  const auto zeit = fs::last_write_time(*erstes);

  EXPECT_EQ(cache_->erzeuge_vorschau(aufnahme), erstes);
  // The report run for the picture has stored the metadata as well, so this adds no run.
  EXPECT_EQ(cache_->lies_video_meta(aufnahme).value("dauer", 0.0), 4.0);
  EXPECT_EQ(aufrufe().size(), laeufe);
  EXPECT_EQ(fs::last_write_time(*erstes), zeit);
  // A second cache (the next start) uses the same files.
  library::VorschauCache naechster_start(*orte_);
  EXPECT_EQ(naechster_start.erzeuge_vorschau(aufnahme), erstes);
  // The counter belongs to the one cache object; it stays 0 because the files were already there.
  EXPECT_EQ(naechster_start.ffmpeg_laeufe(), 0u);
}

TEST_F(VorschauCacheTest, ErsetzteAufnahmeBekommtEinNeuesBild) {
  // Raw frames: a different picture of exactly the same size, under the same name.
  const fs::path aufnahme = clip("Spiel.avi", {.mit_ton = false, .dauer_s = 1.0});
  const auto alt = cache_->erzeuge_vorschau(aufnahme);
  ASSERT_TRUE(alt);
  const std::string altes_bild = lies(*alt);
  const std::uintmax_t groesse = fs::file_size(aufnahme);

  clip("Spiel.avi", {.mit_ton = false, .dauer_s = 1.0, .quelle = "smptebars"});
  // The test needs this: a different size would mean a different key, and a new picture would then
  // prove nothing about the modification time.
  ASSERT_EQ(fs::file_size(aufnahme), groesse);
  // Name and size are unchanged, so only the time can give the replacement away. A whole hour
  // keeps the result independent of how finely the file system stores times.
  spaeter(aufnahme);
  const std::size_t vorher = bildlaeufe();
  const auto neu = cache_->erzeuge_vorschau(aufnahme);
  ASSERT_TRUE(neu);
  EXPECT_EQ(*neu, *alt);  // same key
  EXPECT_EQ(bildlaeufe(), vorher + 1);
  EXPECT_NE(lies(*neu), altes_bild);

  // Another size is another key: the old files stay as orphans for the clean-up.
  clip("Spiel.avi", {.mit_ton = false, .dauer_s = 2.0});
  const auto groesser = cache_->erzeuge_vorschau(aufnahme);
  ASSERT_TRUE(groesser);
  EXPECT_NE(*groesser, *alt);
  EXPECT_TRUE(fs::exists(*alt));
  // The 1.0 s stored under the old key must not be returned for the longer recording.
  EXPECT_EQ(cache_->lies_video_meta(aufnahme).value("dauer", 0.0), 2.0);
}

TEST_F(VorschauCacheTest, GleichzeitigeAnfragenStartenEinenBildlauf) {
  const fs::path aufnahme = clip("Spiel.mp4");
  langsam(true);
  // Sized before the threads start: each one writes to its own element, and the references stay
  // valid because the vector no longer grows. The results are read only after all threads have
  // been joined.
  std::vector<std::optional<fs::path>> ergebnisse(4);
  std::vector<std::thread> faeden;
  for (auto& ergebnis : ergebnisse) faeden.emplace_back([&] { ergebnis = cache_->erzeuge_vorschau(aufnahme); });
  for (auto& faden : faeden) faden.join();
  for (const auto& ergebnis : ergebnisse) {
    ASSERT_TRUE(ergebnis);
    EXPECT_EQ(*ergebnis, vorschau() / (stamm(aufnahme) + ".jpg"));
  }
  // Four requests share one frame run, and each of them still gets the path of the finished
  // picture.
  EXPECT_EQ(bildlaeufe(), 1u);
}

TEST_F(VorschauCacheTest, OhneLesbareDauerErstBei30DannDasErsteBild) {
  // A raw H.264 stream has no duration in its report.
  const fs::path aufnahme = videos() / "Roh.mp4";
  // Two seconds long, so the fallback moment of 30 s lies behind the end and that run yields no
  // frame.
  ffmpeg_erzeugen({"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25:duration=2", "-c:v", "libx264", "-preset",
                   "ultrafast", "-f", "h264", aufnahme.string()});
  EXPECT_EQ(cache_->lies_video_meta(aufnahme), (nlohmann::json{{"breite", 320}, {"hoehe", 240}}));
  const auto bild = cache_->erzeuge_vorschau(aufnahme);
  ASSERT_TRUE(bild);
  EXPECT_TRUE(ist_jpeg(lies(*bild)));
  std::vector<std::string> bildaufrufe;
  for (const std::string& zeile : aufrufe())
    if (zeile.find("-frames:v") != std::string::npos) bildaufrufe.push_back(zeile);
  // The second run is the retry from the start, which has no "-ss" at all.
  ASSERT_EQ(bildaufrufe.size(), 2u);
  EXPECT_NE(bildaufrufe[0].find("-ss 30.00 "), std::string::npos);
  EXPECT_EQ(bildaufrufe[1].find("-ss "), std::string::npos);  // the first frame
  // The partial file must be gone once the picture exists.
  EXPECT_FALSE(fs::exists(bild->string() + ".tmp"));
}

TEST_F(VorschauCacheTest, UnbrauchbareDateienGebenNichtsUndWerdenNichtGemerkt) {
  const fs::path text = lege_an(videos() / "Notiz.mp4", "kein Video, nur Text\n");
  // An MP4 whose index (at the end) was cut off.
  const fs::path ganz = clip("Ganz.mp4");
  const fs::path abgeschnitten = videos() / "Abgeschnitten.mp4";
  // Half of the bytes keep the beginning of the file but lose the index, without which ffmpeg
  // cannot open it.
  lege_an(abgeschnitten, lies(ganz).substr(0, fs::file_size(ganz) / 2));
  const fs::path leer = lege_an(videos() / "Leer.mp4", "");

  for (const fs::path& aufnahme : {text, abgeschnitten, leer}) {
    SCOPED_TRACE(aufnahme.filename().string());
    // Taken anew for each file, because the recorded calls add up over the loop.
    const std::size_t vorher = bildlaeufe();
    EXPECT_EQ(cache_->lies_video_meta(aufnahme), nlohmann::json::object());
    EXPECT_FALSE(cache_->erzeuge_vorschau(aufnahme));
    EXPECT_EQ(bildlaeufe(), vorher + 2);  // the chosen moment, then 0 s
    EXPECT_FALSE(fs::exists(vorschau() / (stamm(aufnahme) + ".jpg")));
    // A stored empty result would answer later requests and hide a recording that has become
    // readable in the meantime.
    EXPECT_FALSE(fs::exists(vorschau() / (stamm(aufnahme) + ".json")));
    // Not remembered as a failure: the next request tries again.
    const std::size_t danach = aufrufe().size();
    EXPECT_FALSE(cache_->erzeuge_vorschau(aufnahme));
    EXPECT_GT(aufrufe().size(), danach);
  }
  // A path without a file gives the same empty results and must not throw, although the key needs
  // the file's size.
  EXPECT_EQ(cache_->lies_video_meta(videos() / "Fehlt.mp4"), nlohmann::json::object());
  EXPECT_FALSE(cache_->erzeuge_vorschau(videos() / "Fehlt.mp4"));
}

TEST_F(VorschauCacheTest, AlteTeildateiWirdNichtZumBild) {
  const fs::path aufnahme = lege_an(videos() / "Notiz.mp4", "kein Video\n");
  // The leftover begins with FF D8 and ends with FF D9 like a real JPEG, so a look at these bytes
  // alone would accept it. As ffmpeg writes no frame for a text file, nothing overwrites it, and
  // it must still not be renamed to the picture.
  lege_an(vorschau() / (stamm(aufnahme) + ".jpg.tmp"), std::string("\xFF\xD8 alt \xFF\xD9"));
  EXPECT_FALSE(cache_->erzeuge_vorschau(aufnahme));
  EXPECT_FALSE(fs::exists(vorschau() / (stamm(aufnahme) + ".jpg")));
}

TEST_F(VorschauCacheTest, OhneFfmpegKeinBildUndLeereMetadaten) {
  // Has to come before the removal below, since making the clip needs ffmpeg.
  const fs::path aufnahme = clip("Spiel.mp4");
  fs::remove(wurzel_ / "programm" / "ffmpeg" / "ffmpeg");
  // Copied into a string because the pointer from getenv may no longer be valid after setenv.
  const std::string pfad = std::getenv("PATH") ? std::getenv("PATH") : "";
  // ffmpeg is looked for beside the program and in PATH, so both places have to be emptied.
  setenv("PATH", (wurzel_ / "leer").c_str(), 1);
  const nlohmann::json meta = cache_->lies_video_meta(aufnahme);
  const auto bild = cache_->erzeuge_vorschau(aufnahme);
  // Put back before the checks, because the environment belongs to the whole process and later
  // tests need it.
  setenv("PATH", pfad.c_str(), 1);
  EXPECT_EQ(meta, nlohmann::json::object());
  EXPECT_FALSE(bild);
  EXPECT_TRUE(inhalt(vorschau()).empty());
}

}  // namespace
}  // namespace fieldreel::test
