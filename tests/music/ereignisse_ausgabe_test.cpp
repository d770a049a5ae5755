/*
 * Tests how events in the time of the recording become windows in the time of the finished video.
 * abbilden cuts events to the sections of a MixPlan and shifts them; ereignisse_ausgabe takes
 * events and the same plan and is tested for joining, for the limit per minute and for the brake
 * on the total covered time. Markers are exempt from both limits, so several cases mix or contrast
 * them with whistles and level peaks.
 */
#include <gtest/gtest.h>

#include "music/ereignisse_ausgabe.hpp"

namespace fieldreel::musik {
namespace {

// Sets a fixed konfidenz of 0.5 and ties the event to section 0 unless told otherwise;
// std::nullopt leaves it without a section, so it can fall into several.
Ereignis ereignis(EreignisArt art, double von, double bis, double staerke, std::optional<int> abschnitt = 0) {
  Ereignis e;
  e.art = art;
  e.von = von;
  e.bis = bis;
  e.staerke = staerke;
  e.konfidenz = 0.5;
  e.abschnitt = abschnitt;
  return e;
}

// One section of `laenge_s` seconds at 25 fps, cut from source time `S`.
MixPlan plan_ein_abschnitt(double S, double laenge_s) {
  // The length is stored in frames: 120 s become 120 * 25 = 3000.
  MixPlan p;
  p.gueltig = true;
  p.fps = 25;
  p.abschnitte.push_back({0, S, static_cast<std::int64_t>(laenge_s * 25), std::nullopt});
  return p;
}

TEST(EreignisseAusgabe, NaheSpitzenWerdenEinFensterFerneBleibenZwei) {
  const auto e = mix_einstellungen();
  const auto plan = plan_ein_abschnitt(1000, 120);
  struct Fall {
    double abstand_s;
    std::size_t fenster;
  };
  for (const Fall fall : {Fall{2.5, 1}, Fall{4.0, 2}}) {
    // The first peak ends at 1011, so abstand_s is the pause between the peaks: 2.5 puts the
    // second at 1013.5 s and joins them, 4.0 puts it at 1015 s and keeps two. In output time the
    // first runs from 10 to 11 s and is widened around 10.5 to start at 9.75.
    const double zweite = 1010 + 1 + fall.abstand_s;
    const auto fenster = ereignisse_ausgabe(
        {ereignis(EreignisArt::pegel, 1010, 1011, 0.5), ereignis(EreignisArt::pegel, zweite, zweite + 1, 0.5)}, plan, e);
    ASSERT_EQ(fenster.size(), fall.fenster) << fall.abstand_s;
    EXPECT_NEAR(fenster[0].von, 9.75, 1e-9) << "widened around its middle to 1.5 s, in output time";
  }
}

TEST(EreignisseAusgabe, HoechstensSechsJeMinuteMarkerBleibenImmer) {
  const auto e = mix_einstellungen();
  const auto plan = plan_ein_abschnitt(0, 600);
  std::vector<Ereignis> ereignisse;
  // Eight windows 7 s apart within one minute: four whistles, then four level peaks.
  for (int k = 0; k < 4; ++k) ereignisse.push_back(ereignis(EreignisArt::pfiff, 1.0 + 7 * k, 1.5 + 7 * k, 0.6));
  // The strengths are 0.40, 0.41, 0.42 and 0.43. Eight windows exceed six by two, so the peaks
  // with 0.40 and 0.41 go and all four whistles stay.
  for (int k = 0; k < 4; ++k) ereignisse.push_back(ereignis(EreignisArt::pegel, 29.0 + 7 * k, 30.0 + 7 * k, 0.4 + 0.01 * k));
  for (int k = 0; k < 8; ++k) {
    auto m = ereignis(EreignisArt::marker, 100.0 + 5 * k, 100.5 + 5 * k, 0.75);
    m.ducken = true;
    ereignisse.push_back(m);
  }
  const auto fenster = ereignisse_ausgabe(ereignisse, plan, e);
  std::size_t pegel = 0, pfiffe = 0, marker = 0;
  for (const auto& f : fenster) {
    pegel += f.art == EreignisArt::pegel;
    pfiffe += f.art == EreignisArt::pfiff;
    marker += f.art == EreignisArt::marker;
  }
  EXPECT_EQ(pfiffe, 4u);
  EXPECT_EQ(pegel, 2u) << "level peaks fall away first, the weakest first";
  EXPECT_EQ(marker, 8u) << "marker windows are never removed, even beyond six a minute";
  for (const auto& f : fenster) {
    if (f.art == EreignisArt::pegel) {
      EXPECT_GE(f.staerke, 0.42);
    }
  }
}

TEST(EreignisseAusgabe, BremseNimmtSchwacheSpitzenBisNurMarkerBleiben) {
  const auto e = mix_einstellungen();
  const auto plan = plan_ein_abschnitt(0, 20);
  // Eight 1-s level peaks 2.5 s apart would join to one window over the whole video.
  std::vector<Ereignis> ereignisse;
  // Peaks of one second start at 1, 5.5, 10, 14.5 and 19 s; the middle one has strength 0.9, the
  // others 0.34. The limit is 0.4 * 20 = 8 s of the video.
  for (int k = 0; k < 5; ++k) ereignisse.push_back(ereignis(EreignisArt::pegel, 1 + 4.5 * k, 2 + 4.5 * k, k == 2 ? 0.9 : 0.34));
  const auto gebremst = ereignisse_ausgabe(ereignisse, plan, e);
  ASSERT_EQ(gebremst.size(), 1u);
  EXPECT_DOUBLE_EQ(gebremst[0].staerke, 0.9) << "only the strong peak passes the brake";
  EXPECT_LE(gebremst[0].bis - gebremst[0].von, 0.4 * 20);

  // 15 s out of 20 s are 75 %, yet the marker comes out at full length.
  auto m = ereignis(EreignisArt::marker, 0, 15, 1.0);
  const auto nur_marker = ereignisse_ausgabe({m}, plan, e);
  ASSERT_EQ(nur_marker.size(), 1u) << "the loop stops when only markers remain, even above 40 %";
  EXPECT_DOUBLE_EQ(nur_marker[0].bis, 15);
}

TEST(EreignisseAusgabe, AbbildenSchneidetAufDieAbschnitte) {
  MixPlan plan;
  plan.gueltig = true;
  plan.fps = 25;
  // 250 frames are 10 s, so source 100 to 110 s becomes output 0 to 10 s and source 200 to 210 s
  // becomes output 10 to 20 s. The peak from 108 to 205 s spans the cut and splits into 8 to 10
  // and 10 to 15. The whistle of section 1 has no section in the plan, and the empty event at 5 s
  // lies outside both, so neither gives a part.
  plan.abschnitte = {{0, 100, 250, std::nullopt}, {3, 200, 250, std::nullopt}};
  const auto teile = abbilden({ereignis(EreignisArt::pegel, 108, 205, 0.5, std::nullopt),
                               ereignis(EreignisArt::pfiff, 201, 202, 0.5, 3),
                               ereignis(EreignisArt::pfiff, 201, 202, 0.5, 1),
                               ereignis(EreignisArt::pegel, 5, 5, 0.5, std::nullopt)},
                              plan);
  ASSERT_EQ(teile.size(), 3u);
  EXPECT_DOUBLE_EQ(teile[0].von, 8);
  EXPECT_DOUBLE_EQ(teile[0].bis, 10);
  EXPECT_EQ(teile[0].abschnitt, 0);
  EXPECT_DOUBLE_EQ(teile[1].von, 10);
  EXPECT_DOUBLE_EQ(teile[1].bis, 15);
  EXPECT_EQ(teile[1].abschnitt, 3);
  EXPECT_DOUBLE_EQ(teile[2].von, 11) << "a section index is kept to its own section";
  EXPECT_TRUE(ereignisse_ausgabe({}, plan, mix_einstellungen()).empty());
}

}  // namespace
}  // namespace fieldreel::musik
