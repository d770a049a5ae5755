// The job's renderer with library music: an accepted request goes through the
// music pass with the job's provider, and without a provider the job fails
// with the music's own error instead of rendering without it.
#include <gtest/gtest.h>

#include <fstream>

#include "ffmpeg/ffmpeg_lauf.hpp"
#include "ffmpeg/quellen_probe.hpp"
#include "ffmpeg/render_fehler.hpp"
#include "jobs/render_anbindung.hpp"
#include "musik_medien.hpp"
#include "render/begleitdateien.hpp"
#include "render/schnitt_pool.hpp"
#include "warteschlangen_umgebung.hpp"

namespace fieldreel::test {
namespace {

// Builds a real recording with ffmpeg, has the request checked as the route would receive it, and
// renders it through the renderer of render_anbindung(), without a queue in between.
class RenderAnbindung : public WarteschlangenUmgebung {
 protected:
  // A 4-s recording with sound and a request for one goal scene with the grid track.
  jobs::RenderAuftrag musik_auftrag() {
    const fs::path quelle = videos() / "Klein.mp4";
    // Both inputs are synthetic: 4 s at 25 frames per second gives 100 pictures, with a 440 Hz
    // tone as the recording's own sound, which the mixing step can then work on.
    const ffmpeg::FfmpegAusgabe erzeugt = ffmpeg::ffmpeg_ausgabe(
        {ffmpeg::find_ffmpeg({}).string(), "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=s=320x180:r=25:d=4",
         "-f", "lavfi", "-i", "sine=f=440:d=4", "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p",
         "-c:a", "aac", "-shortest", quelle.string()},
        std::chrono::seconds(60));
    // EXPECT rather than ASSERT, because the ASSERT macros return without a value and do not
    // compile in a function that returns one.
    EXPECT_EQ(erzeugt.code, 0) << erzeugt.fehler;
    const musik::test::RasterMusik& musik = musik::test::raster_musik(8.0);
    // The clip runs from 0.5 to 3.5 s, three seconds that lie inside the 4-s recording. The size
    // matches the track, but the digest is merely well-formed: the bytes come from the provider a
    // test sets, not from the address.
    json anfrage{{"src", "Klein.mp4"},
                 {"settings", {{"showLogos", false}}},
                 {"markers", json::array({json{{"type", "tor"}, {"time", 2.0}, {"clipStart", 0.5},
                                               {"clipEnd", 3.5}, {"team", "home"}}})},
                 {"musik",
                  {{"trackId", "3B9E2F7A-1C2D-4E5F-8A9B-0C1D2E3F4A5B"},
                   {"quelle",
                    {{"url", "https://konto.r2.cloudflarestorage.com/t.m4a"},
                     {"groesse", musik.bytes.size()},
                     {"sha256", std::string(64, 'a')}}},
                   {"analyse", musik.analyse},
                   {"credit", {{"credit_text", "Musik: Raster"}}},
                   {"ducking", "stark"}}}};
    return auftrag_von(pruefe(anfrage, jobs::Faehigkeiten{.musik = true}));
  }

  render::RenderErgebnis rendern(const jobs::RenderAuftrag& auftrag) {
    const jobs::Renderer renderer =
        jobs::render_anbindung(orte(), proben_, arbeitsordner_, render::SCHNITTE_NACH_MASCHINE);
    render::Rueckmeldung rueck;
    // Collects the status codes in the order of their arrival; their values are ignored.
    rueck.status = [this](const std::string& code, const json&) { status_.push_back(code); };
    return renderer.rendern(auftrag, render::RenderWeg::genau, rueck);
  }

  // These live in the fixture so that they outlast the renderer, which rendern() builds anew on
  // each call.
  ffmpeg::ProbeCache proben_;
  render::Arbeitsordner arbeitsordner_;
  std::vector<std::string> status_;
};

TEST_F(RenderAnbindung, BibliotheksmusikLaeuftDurchDenMusikdurchgang) {
  jobs::RenderAuftrag auftrag = musik_auftrag();
  ASSERT_EQ(auftrag.musik, jobs::MusikArt::bibliothek);
  int abrufe = 0;
  // The buffer is built once and shared by the closure, while the counter is captured by reference
  // and must therefore outlive the auftrag's use.
  auftrag.musik_anbieter = [&abrufe, bytes = std::make_shared<const std::string>(
                                         musik::test::raster_musik(8.0).bytes)] {
    ++abrufe;
    return bytes;
  };
  const render::RenderErgebnis ergebnis = rendern(auftrag);
  EXPECT_EQ(abrufe, 1);
  // The whole list is compared, so an added, missing or reordered step fails the test as well.
  EXPECT_EQ(status_, (std::vector<std::string>{"musik_laedt", "schnitte_takt", "rendern", "ton_mischen",
                                                "naht_pruefen"}));
  const fs::path video = highlights() / ergebnis.datei;
  std::ifstream begleit(render::sidecar_pfad(video));
  ASSERT_TRUE(begleit) << "no .musik.json beside " << video;
  const json sidecar = json::parse(begleit);
  // The request had this id in upper case; the sidecar shows the normalised form.
  EXPECT_EQ(sidecar["track_id"], "3b9e2f7a-1c2d-4e5f-8a9b-0c1d2e3f4a5b");
  EXPECT_EQ(sidecar["ducking"], "stark");
}

TEST_F(RenderAnbindung, OhneMusikquelleScheitertDerAuftragStattOhneMusikZuRendern) {
  // musik_anbieter stays unset here, although the request itself asks for library music.
  const jobs::RenderAuftrag auftrag = musik_auftrag();
  try {
    rendern(auftrag);
    // FAIL() returns from the test at once, so the check of the empty folder below runs after the
    // expected error alone.
    FAIL() << "rendered without its music";
  } catch (const ffmpeg::RenderFehler& fehler) {
    EXPECT_EQ(fehler.code, "musik_nicht_geladen");
    EXPECT_EQ(fehler.text, "keine Musikquelle");
  }
  EXPECT_TRUE(fs::is_empty(highlights()));
}

}  // namespace
}  // namespace fieldreel::test
