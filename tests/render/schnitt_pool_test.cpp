// The pool of section cuts: its size and thread counts on machines of any
// size, the progress it reports, and that a failing cut stops the others,
// with real ffmpeg runs of lavfi sources.

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>

#include "ffmpeg/ffmpeg_lauf.hpp"
#include "ffmpeg/render_fehler.hpp"
#include "ffmpeg_hilfe.hpp"
#include "render/schnitt_pool.hpp"

namespace fieldreel::render {
namespace {

namespace fs = std::filesystem;

// A source that would keep a cut at the source's pace running for a minute.
constexpr const char* MINUTE = "testsrc2=size=160x120:rate=25:duration=60";

TEST(SchnittPool, PlanNachKernen) {
  struct Fall {
    const char* grund;
    unsigned kerne;
    int einstellung;
    int gleichzeitig;
    int threads;
  };
  const std::vector<Fall> faelle = {
      {"kein Kern gemeldet: einer", 0, 0, 1, 1},
      {"ein Kern", 1, 0, 1, 1},
      {"zwei Kerne: einer nach dem anderen mit beiden", 2, 0, 1, 2},
      {"drei Kerne: halb abgerundet", 3, 0, 1, 3},
      {"vier Kerne", 4, 0, 2, 2},
      {"fuenf Kerne: der Rest geht an niemanden", 5, 0, 2, 2},
      {"fuenfzehn Kerne: hoechstens vier", 15, 0, 4, 3},
      {"viele Kerne: vier mit vielen Threads", 64, 0, 4, 16},
      {"Einstellung eins behaelt die Threads der Maschine", 15, 1, 1, 3},
      {"Einstellung ueber der Maschine", 2, 4, 4, 2},
      {"negative Einstellung zaehlt wie keine", 8, -3, 4, 2},
  };
  for (const Fall& f : faelle) {
    SCOPED_TRACE(f.grund);
    const SchnittPlan plan = schnitt_plan(f.kerne, f.einstellung);
    EXPECT_EQ(plan.gleichzeitig, f.gleichzeitig);
    EXPECT_EQ(plan.threads_je_schnitt, f.threads);
  }
}

// Whether a cut runs at the source's pace (-re) or as fast as it can.
enum class Tempo { voll, echtzeit };

// A cut of a lavfi source of n_bilder frames at 25 fps into a NUT file `ziel`,
// or into the null muxer when it is empty.
Schnitt lavfi_schnitt(const std::string& quelle, std::int64_t n_bilder, Tempo tempo = Tempo::voll,
                      const fs::path& ziel = {}) {
  std::vector<std::string> befehl = {ffmpeg::find_ffmpeg({}).string(), "-y"};
  if (tempo == Tempo::echtzeit) befehl.push_back("-re");
  befehl.insert(befehl.end(), {"-f", "lavfi", "-i", quelle, "-progress", "pipe:1", "-nostats"});
  if (ziel.empty()) {
    befehl.insert(befehl.end(), {"-f", "null", "-"});
  } else {
    befehl.insert(befehl.end(), {"-f", "nut", ziel.string()});
  }
  return Schnitt{ffmpeg::FfmpegAuftrag{.befehl = befehl, .dauer_s = static_cast<double>(n_bilder) / 25.0}, n_bilder};
}

// Cuts of very different lengths, three at once: the share reported never
// falls and ends at the whole.
TEST(SchnittPool, FortschrittNachBildernUndNieRueckwaerts) {
  const std::vector<std::int64_t> laengen = {250, 5, 100, 25, 1, 200};
  std::vector<Schnitt> schnitte;
  for (std::int64_t n : laengen) {
    schnitte.push_back(lavfi_schnitt("testsrc2=size=160x120:rate=25,trim=end_frame=" + std::to_string(n), n));
  }
  std::mutex lock;  // guards werte
  std::vector<double> werte;
  schnitte_ausfuehren(
      schnitte, 3,
      [&](double anteil) {
        std::lock_guard<std::mutex> halten(lock);
        werte.push_back(anteil);
      },
      {});
  ASSERT_FALSE(werte.empty());
  EXPECT_TRUE(std::is_sorted(werte.begin(), werte.end()));
  EXPECT_DOUBLE_EQ(werte.back(), 1.0);
  EXPECT_GE(werte.front(), 0.0);
}

// One cut fails at once while three others would run for a minute: the pool
// ends with that cut's own error (not as cancelled), the others killed.
TEST(SchnittPool, EinFehlschlagBeendetAlleUndBleibtDerGrund) {
  std::vector<Schnitt> schnitte;
  for (int i = 0; i < 3; ++i) schnitte.push_back(lavfi_schnitt(MINUTE, 1500, Tempo::echtzeit));
  schnitte.insert(schnitte.begin() + 1, lavfi_schnitt("gibtesnicht=size=160x120", 10));
  try {
    schnitte_ausfuehren(schnitte, 4, {}, {});
    FAIL() << "kein Fehler";
  } catch (const ffmpeg::RenderFehler& fehler) {
    EXPECT_EQ(fehler.code, ffmpeg::CODE_RENDER_FEHLER) << fehler.text;
    EXPECT_NE(fehler.text.find("gibtesnicht"), std::string::npos) << fehler.text;
  }
}

// A cancel request ends every running cut; the pool says abgebrochen and starts
// none of the cuts still waiting (none of their files is begun).
TEST(SchnittPool, AbbruchBeendetAlleSchnitte) {
  const fs::path ordner = testhilfe::neuer_ordner("schnitt_pool_abbruch");
  std::vector<Schnitt> schnitte;
  for (int i = 0; i < 3; ++i) schnitte.push_back(lavfi_schnitt(MINUTE, 1500, Tempo::echtzeit));
  for (int i = 0; i < 3; ++i) {
    schnitte.push_back(lavfi_schnitt(MINUTE, 1500, Tempo::echtzeit, ordner / ("wartend_" + std::to_string(i) + ".nut")));
  }
  std::mutex lock;  // guards gemeldet
  int gemeldet = 0;
  const platform::Abbruch abbruch = [&] {
    std::lock_guard<std::mutex> halten(lock);
    return ++gemeldet > 12;  // each running cut asks every 0.2 s
  };
  try {
    schnitte_ausfuehren(schnitte, 3, {}, abbruch);
    FAIL() << "nicht abgebrochen";
  } catch (const ffmpeg::RenderFehler& fehler) {
    EXPECT_EQ(fehler.code, ffmpeg::CODE_ABGEBROCHEN) << fehler.text;
    EXPECT_EQ(fehler.text, ffmpeg::ABGEBROCHEN_TEXT);
  }
  EXPECT_TRUE(fs::is_empty(ordner));
}

}  // namespace
}  // namespace fieldreel::render
