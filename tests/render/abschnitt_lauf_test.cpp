// Section commands run through the real ffmpeg: every section has exactly n
// frames and exactly L samples of PCM sound, also for one-frame sections,
// silent sources, sections that run past the source's end and variable-rate
// sources (the picture is ended in the graph, never by -frames:v).

#include <gtest/gtest.h>

#include "ffmpeg/ffmpeg_lauf.hpp"
#include "ffmpeg/probe_bericht.hpp"
#include "ffmpeg/quellen_probe.hpp"
#include "ffmpeg_hilfe.hpp"
#include "render/abschnitt_befehl.hpp"
#include "render_medien.hpp"

namespace fieldreel::render {
namespace {

namespace fs = std::filesystem;
using szenen::Bruch;

struct Fall {
  const char* name;
  fs::path quelle;
  std::int64_t k;
  std::int64_t n;
  std::int64_t n_vorher;  // frames of earlier sections (for the running sample count)
};

TEST(AbschnittLauf, GenauNBilderUndLProben) {
  const testhilfe::Quellen& q = testhilfe::quellen();
  const fs::path ffmpeg = ffmpeg::find_ffmpeg({});
  ffmpeg::ProbeCache cache;
  const fs::path ordner = testhilfe::neuer_ordner("abschnitt_lauf");
  const std::vector<Fall> faelle = {
      {"ntsc_45", q.ntsc_ton, 30, 45, 0},
      {"ntsc_1", q.ntsc_ton, 31, 1, 45},
      {"ntsc_ab_0", q.ntsc_ton, 0, 7, 46},
      {"pal_stumm_45", q.pal_stumm, 10, 45, 0},
      {"pal_stumm_1", q.pal_stumm, 60, 1, 45},
      {"pal_ueber_ende", q.pal_stumm, 95, 10, 46},  // the source ends after frame 99
      {"vfr_45", q.vfr_ton, 30, 45, 0},
      {"vfr_1_ab_0", q.vfr_ton, 0, 1, 45},
  };
  for (const Fall& f : faelle) {
    SCOPED_TRACE(f.name);
    const ffmpeg::ProbeErgebnis probe = cache.quelle_fuer_schnitt(ffmpeg, f.quelle);
    ASSERT_TRUE(probe.fps);
    const auto rate = ffmpeg::fps_bruch(*probe.fps);
    AbschnittAngaben a;
    a.ffmpeg = ffmpeg;
    a.quelle = f.quelle;
    a.k = f.k;
    a.n = f.n;
    a.fps = Bruch(rate.zaehler, rate.nenner);
    a.raster = probe.vfr.value_or(false) ? Bildraster::variabel : Bildraster::konstant;
    a.video_filter = "[vq]null[vout]";
    const std::int64_t proben = ton_proben(f.n_vorher, f.n, a.fps);
    const std::int64_t vorlauf = a.raster == Bildraster::variabel ? vfr_suche(f.k, a.fps).vorlauf_proben : 0;
    a.ton = ton_filter(proben, probe.hat_ton ? TonQuelle::quelle : TonQuelle::stille, Blende::ja, vorlauf);
    a.ziel = ordner / (std::string(f.name) + ".mov");
    ASSERT_NO_THROW(ffmpeg::run_ffmpeg({.befehl = abschnitt_befehl(a), .arbeitsordner = ordner}));
    EXPECT_EQ(testhilfe::bilder_zaehlen(a.ziel), f.n);
    EXPECT_EQ(testhilfe::pcm_proben_zaehlen(a.ziel), proben);
    EXPECT_EQ(testhilfe::ton_strom(a.ziel), "pcm_s16le,48000,2");
  }
  EXPECT_TRUE(cache.quelle_fuer_schnitt(ffmpeg, q.vfr_ton).vfr.value_or(false));
}

}  // namespace
}  // namespace fieldreel::render
