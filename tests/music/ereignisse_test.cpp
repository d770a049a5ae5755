/*
 * Tests how events are found in a recording: marker windows from the moments of the scenes, events
 * from the sound around the sections, and the filter that drops whistles of a foreign pitch.
 * ereignisse_quelle gets its sound from a reader passed in or from ffmpeg and a file; if that
 * gives nothing usable, the marker windows have to remain as they are. The helpers build one
 * section and single moments, so the expected times can be worked out by hand.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <stdexcept>

#include "../ffmpeg/clips.hpp"

#include "music/ereignisse.hpp"
#include "music/ereignisse_detektoren.hpp"

namespace fieldreel::musik {
namespace {

// rang 0 stands for a rank that is not set; the rank of the art then applies.
szenen::Moment moment(const char* art, double t, double sicherheit, int rang = 0) {
  szenen::Moment m;
  m.art = art;
  m.t = szenen::sekunden_bruch(t);
  m.sicherheit = sicherheit;
  m.rang = rang;
  return m;
}

// One section from frame 2400 to 2700 at 25 fps, which is 96 to 108 s, inside a recording of 600
// s. Frames and fractions have to describe the same span.
szenen::SzenenObjekt szenen_mit(std::vector<szenen::Moment> momente) {
  szenen::SzenenObjekt s;
  szenen::Abschnitt a;
  a.i = 0;
  a.s_bild = 2400;
  a.e_bild = 2700;
  a.S = szenen::Bruch(2400, 25);
  a.E = szenen::Bruch(2700, 25);
  a.momente = std::move(momente);
  s.abschnitte.push_back(a);
  s.dauer = 600;
  return s;
}

TEST(MarkerFenster, FensterJeArtUndSicherheit) {
  struct Fall {
    const char* grund;
    szenen::Moment m;
    double von, bis;
    bool ducken;
    double staerke;
  };
  // A goal reaches from 0.5 s before its moment to 4 s after it, a chance from 0.3 s before to 1.5
  // s after. staerke is the rank divided by 4, so rank 3 gives 0.75, and ducking sets in between
  // rank 2 and rank 3. At 0.2 s a goal would start at -0.3 s and is cut to 0.
  const Fall faelle[] = {
      {"the scoreboard point of a goal (0.75) is not widened", moment("tor", 100, 0.75), 99.5, 104.0, true, 1.0},
      {"a live goal (0.6) is widened by 0.5 s on each side", moment("tor", 100, 0.6), 99.0, 104.5, true, 1.0},
      {"a chance ducks (rank 3)", moment("chance", 100, 1.0), 99.7, 101.5, true, 0.75},
      {"an action does not duck (rank 2)", moment("aktion", 100, 1.0), 99.7, 101.0, false, 0.5},
      {"an unknown art takes the custom window and rank 1", moment("elfmeter", 100, 1.0), 99.7, 101.0, false, 0.25},
      {"a set rank wins over the art's", moment("aktion", 100, 1.0, 4), 99.7, 101.0, true, 1.0},
      {"a window never starts before 0", moment("tor", 0.2, 0.9), 0.0, 4.2, true, 1.0},
      {"a sicherheit above 1 counts as 1", moment("tor", 100, 7.0), 99.5, 104.0, true, 1.0},
  };
  const auto e = mix_einstellungen();
  for (const auto& fall : faelle) {
    const auto fenster = marker_fenster(szenen_mit({fall.m}), e);
    ASSERT_EQ(fenster.size(), 1u) << fall.grund;
    EXPECT_DOUBLE_EQ(fenster[0].von, fall.von) << fall.grund;
    EXPECT_DOUBLE_EQ(fenster[0].bis, fall.bis) << fall.grund;
    EXPECT_EQ(fenster[0].ducken, fall.ducken) << fall.grund;
    EXPECT_DOUBLE_EQ(fenster[0].staerke, fall.staerke) << fall.grund;
    EXPECT_EQ(fenster[0].abschnitt, 0) << fall.grund;
    EXPECT_EQ(fenster[0].art, EreignisArt::marker) << fall.grund;
  }
}

TEST(EreignisseQuelle, OhneLesbarenTonBleibenDieMarkerFenster) {
  // The windows 99.5 to 104 and 102.7 to 104.5 overlap but stay two, so the comparisons below also
  // show that the fallback does not join markers.
  const auto szenen = szenen_mit({moment("tor", 100, 0.75), moment("chance", 103, 1.0)});
  const auto e = mix_einstellungen();
  const auto marker = marker_fenster(szenen, e);
  ASSERT_EQ(marker.size(), 2u);
  auto ohne_ton = szenen;
  ohne_ton.hat_ton = false;
  int gelesen = 0;
  // Returns loud samples and counts its calls, so a read despite hat_ton = false would show in the
  // counter.
  TonLeser zaehler = [&](double, double) {
    ++gelesen;
    return std::vector<double>(16000, 0.5);
  };
  EXPECT_EQ(ereignisse_quelle(ohne_ton, {}, {}, e, zaehler), marker);
  EXPECT_EQ(gelesen, 0) << "a recording without sound is not read";
  TonLeser kaputt = [](double, double) -> std::vector<double> { throw std::runtime_error("kaputt"); };
  EXPECT_EQ(ereignisse_quelle(szenen, {}, {}, e, kaputt), marker);
  EXPECT_EQ(ereignisse_quelle(szenen, {}, {}, e), marker) << "neither reader nor recording";
  const auto ffmpeg = testclips::ffmpeg();
  EXPECT_EQ(ereignisse_quelle(szenen, ffmpeg, testclips::ordner() / "nicht_da.mp4", e), marker)
      << "a recording that cannot be decoded";
  // At 110 s the clip reaches past the section's end at 108 s, so the missing sound stream is the
  // reason for the fallback and not a span beyond the file.
  const auto stumm = testclips::ordner() / "stumm.mp4";
  testclips::erzeugen({"-f", "lavfi", "-i", "testsrc=size=64x36:rate=25:duration=110", "-c:v", "libx264", "-preset",
                       "ultrafast", stumm.string()});
  EXPECT_EQ(ereignisse_quelle(szenen, ffmpeg, stumm, e), marker) << "a recording without a sound stream";
  const auto kaputt_datei = testclips::ordner() / "kaputt.mp4";
  std::ofstream(kaputt_datei) << "kein Video";
  EXPECT_EQ(ereignisse_quelle(szenen, ffmpeg, kaputt_datei, e), marker) << "bytes that are no recording";
}

TEST(EreignisseQuelle, LiestNurDenAbschnittMitRand) {
  // The margin is 0.9 + 0.1 = 1.0 s, so the span of the section grows from 96 to 108 s to 95 to
  // 109 s, and the end is then cut to the length of 108.5 s.
  auto e = mix_einstellungen(nlohmann::json{{"verlaengern_max", 0.9}});
  std::vector<std::pair<double, double>> spannen;
  TonLeser leser = [&](double von, double bis) {
    // Only the requested span matters here; an empty result is enough for the run to finish.
    spannen.emplace_back(von, bis);
    return std::vector<double>{};
  };
  auto szenen = szenen_mit({});
  szenen.dauer = 108.5;
  ereignisse_quelle(szenen, {}, {}, e, leser);
  ASSERT_EQ(spannen.size(), 1u);
  EXPECT_NEAR(spannen[0].first, 96.0 - 1.0, 1e-9) << "margin = verlaengern_max + 0.1 above lese_rand_s";
  EXPECT_NEAR(spannen[0].second, 108.5, 1e-9) << "never beyond the recording's end";
}

Ereignis pfiff_bei(double von, double hz) {
  Ereignis e;
  e.von = von;
  e.bis = von + 0.5;
  e.art = EreignisArt::pfiff;
  e.staerke = 0.5;
  e.frequenz_hz = hz;
  return e;
}

// Three whistles lie within 100 Hz and outvote the one at 4000 Hz. The level peak takes no part
// and is kept, so five events become four. With just two whistles neither pitch is foreign, and
// the list comes back unchanged.
TEST(PfiffFilter, FremdeTonhoeheFaelltErstAbDreiPfiffen) {
  const auto e = mix_einstellungen();
  Ereignis pegel;
  pegel.art = EreignisArt::pegel;
  pegel.von = 1;
  pegel.bis = 2;
  const std::vector<Ereignis> vier{pfiff_bei(10, 3000), pfiff_bei(20, 3050), pegel, pfiff_bei(30, 3100),
                                   pfiff_bei(40, 4000)};
  const auto gefiltert = pfiff_filter(vier, e);
  ASSERT_EQ(gefiltert.size(), 4u);
  for (const auto& x : gefiltert) EXPECT_NE(x.frequenz_hz, 4000.0);
  const std::vector<Ereignis> zwei{pfiff_bei(10, 3000), pfiff_bei(40, 4000)};
  EXPECT_EQ(pfiff_filter(zwei, e), zwei);
}

// Times are rounded to six places, the frequency to one and the strength to three. Rounding
// -0.0000001 would leave -0.0, which the JSON text would show, so the text is compared and not the
// numbers. The keys stand in alphabetical order because nlohmann::json sorts them.
TEST(Ereignis, RundetOhneNegativeNull) {
  Ereignis e;
  e.von = -0.0000001;
  e.bis = 1.23456789;
  e.staerke = 0.12345;
  e.frequenz_hz = 3001.26;
  const auto j = e.gerundet().als_json();
  EXPECT_EQ(j.dump(), R"({"abschnitt":null,"art":"marker","bis":1.234568,"frequenz_hz":3001.3,"konfidenz":0.0,"staerke":0.123,"von":0.0})");
}

}  // namespace
}  // namespace fieldreel::musik
