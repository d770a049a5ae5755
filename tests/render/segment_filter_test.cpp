/*
 * Compares the ffmpeg filter graphs built for one section of a highlight video with expected text,
 * either whole or by telling fragments, and checks the bar's measured layout. Nothing here runs
 * ffmpeg, so a changed label, rounding or filter order shows only as a text difference. Most cases
 * start from one shared set of settings at scale 1 and change a few fields before building the
 * graph. The graph always has to lead from the input label to [vout], whichever of scaling,
 * circles, bar, board and title take part.
 */
#include <gtest/gtest.h>

#include "render/anzeigeleiste.hpp"
#include "render/segment_filter.hpp"

namespace fieldreel::render {
namespace {

using nlohmann::json;

szenen::Marker tor(double zeit, const char* team) {
  return szenen::marker_aus_json(json{{"type", "tor"}, {"team", team}, {"time", zeit}});
}

// The section starts at 100 s of the recording, so the goal at 105 s falls at t=5 of the graph and
// the kick-off at 30 s makes the clock start at 70 s, 1:10. The logos are ffmpeg inputs 1 and 2,
// since input 0 is the recording.
SegmentFilterAngaben leiste_640() {
  SegmentFilterAngaben a;
  a.segment = {100, 110};
  a.tor_markers = {tor(105, "home")};
  a.logo_indices = {1, 2};
  a.anpfiff_time = 30;
  a.ui_scale = szenen::Bruch(640, 640);
  a.teams = {{"home", "FC Nordstadt"}, {"away", "SV 1912 Bergheim"}};
  return a;
}

// The columns add up from the left: 14 margin + 9 padding = 23 for the home logo, + 26 + 6 = 55
// for its abbreviation, + 44 = 99 for the score, + 58 = 157 for the away side, and so on to the
// right edge at 315 = 14 + 301. The score windows are half open, so at t=5 exactly one of 0:0 and
// 1:0 is drawn.
TEST(SegmentFilter, VolleAnzeigeleiste) {
  const std::string erwartet =
      "[0:v]drawbox=x=14:y=14:w=301:h=38:color=black@0.62:t=fill[bar];"
      "[bar]drawbox=x=239:y=22:w=1:h=22:color=white@0.30:t=fill[div];"
      "[1:v]scale=26:26[logoHome];[div][logoHome]overlay=23:20[vhome];"
      "[2:v]scale=26:26[logoAway];[vhome][logoAway]overlay=207:20[vaway];"
      "[vaway]drawtext=text='FCN':x=55+(44-tw)/2:y=23:fontsize=17:fontcolor=white@0.85,"
      "drawtext=text='SVB':x=157+(44-tw)/2:y=23:fontsize=17:fontcolor=white@0.85,"
      "drawtext=text='0\\:0':enable='gte(t,0.000)*lt(t,5.000)':x=99+(58-tw)/2:y=19:fontsize=23:fontcolor=white,"
      "drawtext=text='1\\:0':enable='gte(t,5.000)*lt(t,10.000)':x=99+(58-tw)/2:y=19:fontsize=23:fontcolor=white,"
      "drawtext=text='%{eif\\:trunc(max(t+100.000-30.000\\,0)/60)\\:d}\\:"
      "%{eif\\:mod(trunc(max(t+100.000-30.000\\,0))\\,60)\\:d\\:2}':x=246+(60-tw)/2:y=23:fontsize=18:"
      "fontcolor=white@0.92[vout]";
  EXPECT_EQ(build_segment_filter(leiste_640()), erwartet);
}

TEST(SegmentFilter, Ausgabe1080MitSkala3) {
  SegmentFilterAngaben a = leiste_640();
  // The scale is the output width over 640, here 3, and every measure grows with it: 14 to 42, 301
  // to 903, 38 to 114, 26 to 78.
  a.ui_scale = szenen::Bruch(1920, 640);
  const std::string graph = build_segment_filter(a);
  EXPECT_EQ(graph.rfind("[0:v]drawbox=x=42:y=42:w=903:h=114:", 0), 0u) << graph;
  EXPECT_NE(graph.find("[1:v]scale=78:78[logoHome]"), std::string::npos);
  const LeistenLayout l = leisten_layout(szenen::Bruch(3), true, true, Anzeige{});
  EXPECT_EQ(l.rand, 42);
  EXPECT_EQ(l.hoehe, 114);
  EXPECT_EQ(l.logo, 78);
}

// Scaling has to come first because the bar is measured in output pixels (14 * 2 = 28); scaled
// afterwards, it would change size again. The circles come before the bar, so the bar covers them
// where they meet. The -2 lets ffmpeg choose an even width that keeps the aspect ratio.
TEST(SegmentFilter, SkalierungZuerst) {
  SegmentFilterAngaben a = leiste_640();
  a.resolution = 720;
  a.ui_scale = szenen::Bruch(1280, 640);
  a.kreise_ass = "kreise_000.ass";
  a.eingang = "[vq]";
  const std::string graph = build_segment_filter(a);
  EXPECT_EQ(graph.rfind("[vq]scale=-2:720[scaled];[scaled]ass=kreise_000.ass[kreise];[kreise]drawbox=x=28:y=28:", 0),
            0u)
      << graph;
}

// Hidden columns take no room, so each width is the sum of what is left: the clock alone needs 9 +
// 60 + 9 = 78. The divider appears only in the row where the clock stands beside other columns.
TEST(SegmentFilter, SpaltenJeNachAnzeige) {
  struct Fall {
    Anzeige show;
    bool logos_da;
    long long breite;
    bool trenner;
    bool leer;
  };
  const std::vector<Fall> faelle = {
      {{false, true, false}, true, 9 + 44 + 58 + 44 + 6 + 9, false, false},   // score only
      {{false, false, true}, true, 2 * 9 + 60, false, false},                 // clock only
      {{true, false, false}, true, 9 + 26 + 6 + 26 + 9, false, false},        // logos only
      {{true, false, true}, false, 2 * 9 + 60, false, false},                 // logos shown but none there
      {{false, false, false}, true, 0, false, true},
      {{true, false, false}, false, 0, false, true},
      {{true, true, true}, true, 301, true, false},
  };
  for (const Fall& f : faelle) {
    const LeistenLayout l = leisten_layout(szenen::Bruch(1), f.logos_da, f.logos_da, f.show);
    EXPECT_EQ(l.leer, f.leer);
    // An empty bar is never drawn, so its width is left unchecked.
    if (!f.leer) {
      EXPECT_EQ(l.breite, f.breite);
    }
    EXPECT_EQ(l.trenner.has_value(), f.trenner);
  }
  SegmentFilterAngaben a = leiste_640();
  a.show = {false, false, false};
  // Even with nothing to draw the graph needs a filter between its two labels; null passes the
  // frames on unchanged.
  EXPECT_EQ(build_segment_filter(a), "[0:v]null[vout]");
  a.show = {false, true, false};
  const std::string nur_stand = build_segment_filter(a);
  // A scaled logo that no overlay takes up would leave an unconnected output, which ffmpeg
  // refuses, so the scale steps must go together with the column.
  EXPECT_EQ(nur_stand.find("[div]"), std::string::npos);
  EXPECT_EQ(nur_stand.find("logoHome"), std::string::npos);
  EXPECT_NE(nur_stand.find("text='FCN'"), std::string::npos);
}

TEST(SegmentFilter, NamenloseSeitenHeissenHeimUndGast) {
  SegmentFilterAngaben a = leiste_640();
  a.teams = {{"home", "  "}};
  const std::string graph = build_segment_filter(a);
  EXPECT_NE(graph.find("text='HEIM'"), std::string::npos);
  EXPECT_NE(graph.find("text='GAST'"), std::string::npos);
  a.teams = {{"home", "D'Alembert"}, {"away", "100% Einsatz"}};
  const std::string sonder = build_segment_filter(a);
  // The apostrophe stands outside the quotes: the quote closes, three backslashes and the
  // apostrophe follow, and a new quote opens. Two levels of ffmpeg parsing each take off one layer
  // of escaping, which leaves D'A.
  EXPECT_NE(sonder.find("text='D'\\\\\\''A'"), std::string::npos) << sonder;
}

// At t=0 the first case gives 3200 - 400 = 2800 s, shown as 46:40.
TEST(SegmentFilter, UhrAusdruck) {
  EXPECT_EQ(uhr_ausdruck(3200, 400),
            "%{eif\\:trunc(max(t+3200.000-400.000\\,0)/60)\\:d}\\:%{eif\\:mod(trunc(max(t+3200.000-400.000\\,0))\\,60)"
            "\\:d\\:2}");
  // A negative base adds time: 10 + 2700 = 2710 s reads 45:10. The double minus is a valid ffmpeg
  // expression.
  EXPECT_NE(uhr_ausdruck(10, -2700).find("t+10.000--2700.000"), std::string::npos);
  EXPECT_NE(uhr_ausdruck(1.23456, 0.0004).find("t+1.235-0.000"), std::string::npos);
}

// Each piece names its ffmpeg input and the start and end of its time in the section.
TafelAnsicht tafel_mit(std::vector<TafelStueck> stuecke) {
  TafelAnsicht t;
  t.geometrie = TafelGeometrie{33, 20, 200, 67, UhrFeld{173, 40, 60, 30}};
  t.stuecke = std::move(stuecke);
  return t;
}

// The board takes the place of the bar, although the logos are still set. A single piece needs no
// enable condition, and the clock is centred in its field, whose position counts from the frame's
// corner and not the board's.
TEST(SegmentFilter, TafelEinStueckOhneFreigabe) {
  SegmentFilterAngaben a = leiste_640();
  a.tafel = tafel_mit({{1, 0, 10}});
  a.tafel->uhr_schrift = "uhr.ttf";
  EXPECT_EQ(build_segment_filter(a),
            "[1:v]scale=200:67:flags=lanczos[tafel0];[0:v][tafel0]overlay=33:20[mitTafel0];"
            "[mitTafel0]drawtext=fontfile=uhr.ttf:text='" +
                uhr_ausdruck(100, 30) +
                "':fontsize=16:fontcolor=0xf4f7f0:x=173+(60-tw)/2:y=40+(30-th)/2[vout]");
}

// The first piece has no lower bound and the last no upper one, so rounded times cannot leave a
// frame at either end without a board. Input 1 returns for the third piece under a label of its
// own, as a label can be linked only once.
TEST(SegmentFilter, TafelStueckeMitFreigabenUndPlatte) {
  SegmentFilterAngaben a = leiste_640();
  a.show.clock = false;
  a.tafel = tafel_mit({{1, 0, 2.5}, {2, 2.5, 6}, {1, 6, 10}});
  a.tafel->platte = SponsorPlatte{488, 50, 172, 100, 502, 64, 144, 72};
  a.tafel->platte_eingang = 3;
  EXPECT_EQ(build_segment_filter(a),
            "[1:v]scale=200:67:flags=lanczos[tafel0];[0:v][tafel0]overlay=33:20:enable='lt(t,2.500)'[mitTafel0];"
            "[2:v]scale=200:67:flags=lanczos[tafel1];"
            "[mitTafel0][tafel1]overlay=33:20:enable='gte(t,2.500)*lt(t,6.000)'[mitTafel1];"
            "[1:v]scale=200:67:flags=lanczos[tafel2];[mitTafel1][tafel2]overlay=33:20:enable='gte(t,6.000)'[mitTafel2];"
            "[mitTafel2]drawbox=x=488:y=50:w=172:h=100:color=white@0.92:t=fill[spPlatte];"
            "[3:v]scale=144:72:flags=lanczos[spLogo];[spPlatte][spLogo]overlay=502:64[mitSponsor];"
            "[mitSponsor]null[vout]");
}

TEST(SegmentFilter, Titel) {
  Titel titel{"Tor's Tag", "", {}};
  EXPECT_EQ(titel_filter(titel, titel_dauer(0.5)),
            "drawbox=x=0:y=ih*0.355:w=iw:h=ih*0.29:color=0x0b1410@0.72:t=fill:enable='lt(t,0.80)',"
            "drawbox=x=(iw-ih*0.1)/2:y=ih*0.555:w=ih*0.1:h=ih/240:color=0xf2b632@0.95:t=fill:enable='lt(t,0.80)',"
            "drawtext=text='Tor\xE2\x80\x99s Tag':fontsize=h*0.135:fontcolor=white:x=(w-tw)/2:y=h*0.385:"
            "alpha='if(lt(t,0.20),t/0.20,if(lt(t,0.60),1,max(0,(0.80-t)/0.20)))'");
  titel = Titel{"", "Kreisliga", {"titel.ttf", "zeile.ttf"}};
  const std::string mit_zeile = titel_filter(titel, titel_dauer(20));
  EXPECT_NE(mit_zeile.find("drawtext=fontfile=titel.ttf:text='HIGHLIGHTS'"), std::string::npos);
  EXPECT_NE(mit_zeile.find(",drawtext=fontfile=zeile.ttf:text='Kreisliga':fontsize=h*0.042:"), std::string::npos);
  EXPECT_NE(mit_zeile.find("alpha='if(lt(t,0.35),t/0.35,if(lt(t,2.65),1,max(0,(3.00-t)/0.35)))'"), std::string::npos);
  // A second line of blanks only would be an empty drawtext text, which ffmpeg refuses.
  titel.unten = "   ";
  EXPECT_EQ(titel_filter(titel, 3).find("zeile.ttf"), std::string::npos);

  SegmentFilterAngaben a = leiste_640();
  a.titel = Titel{"Finale", "", {}};
  const std::string graph = build_segment_filter(a);
  // With a title the bar ends in [vorTitel] instead of [vout], so the title lies on top of it.
  EXPECT_NE(graph.find("fontcolor=white@0.92[vorTitel];[vorTitel]drawbox=x=0:"), std::string::npos) << graph;
  EXPECT_EQ(graph.substr(graph.size() - 6), "[vout]");
}

}  // namespace
}  // namespace fieldreel::render
