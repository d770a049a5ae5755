/*
 * Checks the ASS subtitle text that draws moving rings around tracked players. The small parts
 * come first: colours, times, ellipse paths and the position on a track. Then whole texts are
 * built from markers, a segment, the picture size and a style, and their Dialogue lines are
 * compared. Each pair of neighbouring track points gives one set of lines that moves from the
 * first point to the second, with times counted from the segment's start.
 */
#include "scenes/kreise_ass.hpp"

#include <gtest/gtest.h>

#include <sstream>

namespace fieldreel::szenen {
namespace {

using nlohmann::json;

std::vector<Marker> mit_spuren(const json& spuren) {
  return {marker_aus_json(json{{"type", "tor"}, {"time", 10}, {"verfolgungen", spuren}})};
}

json spur(const std::string& farbe, const json& punkte) { return json{{"farbe", farbe}, {"punkte", punkte}}; }

// Time, centre x, centre y, width and height, the last four as fractions of the picture. The two
// points lie 0.4 s apart, close enough to form a pair.
const json ZWEI_PUNKTE = json::parse("[[10, 0.5, 0.5, 0.1, 0.2], [10.4, 0.6, 0.5, 0.1, 0.2]]");

// Keeps the order of the text, so tests can address the lines by index. The header and the Format
// line are left out by the prefix.
std::vector<std::string> ereignisse(const std::string& text) {
  std::vector<std::string> zeilen;
  std::istringstream ein(text);
  for (std::string zeile; std::getline(ein, zeile);) {
    if (zeile.starts_with("Dialogue: ")) zeilen.push_back(zeile);
  }
  return zeilen;
}

TEST(KreiseAss, ColoursReachTheTextOnlyAsSixHexDigits) {
  // ASS writes blue, green, red, so ff8000 turns into 0080FF. Anything other than a hash with
  // exactly six hex digits becomes the fallback colour, because a brace or backslash reaching the
  // text would end the override block or add commands to it.
  const std::pair<const char*, const char*> faelle[] = {
      {"#ff8000", "&H0080FF&"}, {"#FF8000", "&H0080FF&"}, {"#0a0B0c", "&H0C0B0A&"}, {"red", "&H0AD6FF&"},
      {"#fff}{\\b1", "&H0AD6FF&"}, {"#12}{\\", "&H0AD6FF&"}, {"##ff8000", "&H0AD6FF&"}, {"#gg0000", "&H0AD6FF&"},
      {"#ff80001", "&H0AD6FF&"}, {"", "&H0AD6FF&"}, {"ff8000", "&H0AD6FF&"}};
  for (const auto& [farbe, ass] : faelle) EXPECT_EQ(_ass_farbe(farbe), ass) << farbe;
}

TEST(KreiseAss, Times) {
  // Times have hundredths. 0.125 s is 12.5 hundredths and goes to the even 12, 0.135 s goes to 14,
  // and a negative time is held at zero.
  const std::pair<double, const char*> faelle[] = {{62.5, "0:01:02.50"}, {-0.3, "0:00:00.00"}, {3723.456, "1:02:03.46"},
                                                   {0.125, "0:00:00.12"}, {0.135, "0:00:00.14"}, {0.0, "0:00:00.00"}};
  for (const auto& [sekunden, text] : faelle) EXPECT_EQ(_ass_zeit(sekunden), text) << sekunden;
}

TEST(KreiseAss, EllipsePathsInQuarterPixels) {
  // Radii 10 and 5 around (100, 50), with coordinates times four: the path starts at the left
  // edge, 90 × 4 = 360, and reaches its top at 45 × 4 = 180. The scale matches the `\p3` used in
  // the events, which divides by four.
  EXPECT_EQ(_ellipse_pfad(10, 5, 100, 50, Richtung::vorwaerts),
            "m 360 200 b 360 189 378 180 400 180 b 422 180 440 189 440 200 b 440 211 422 220 400 220 "
            "b 378 220 360 211 360 200");
  // The same points in the opposite order. Under a nonzero winding fill, an inner shape becomes a
  // hole only when it runs against the outer one.
  EXPECT_EQ(_ellipse_pfad(10, 5, 100, 50, Richtung::rueckwaerts),
            "m 360 200 b 360 211 378 220 400 220 b 422 220 440 211 440 200 b 440 189 422 180 400 180 "
            "b 378 180 360 189 360 200");
  // −0.625 × 4 = −2.5 goes to the even neighbour
  EXPECT_TRUE(_ellipse_pfad(0.625, 1, 0, 0, Richtung::vorwaerts).starts_with("m -2 0 "));
}

TEST(KreiseAss, PositionOnATrack) {
  const std::vector<std::array<double, 5>> punkte{{0, 0.1, 0.2, 0.3, 0.4}, {0.4, 0.3, 0.2, 0.3, 0.8}, {1.0, 0, 0, 0, 0}};
  const auto mitte = _lage_bei(punkte, 0.2);
  ASSERT_TRUE(mitte);
  // The time is dropped from the result, so index 0 is x and index 3 is the height. At 0.2 both
  // are halfway: 0.1 to 0.3 gives 0.2, and 0.4 to 0.8 gives 0.6.
  EXPECT_DOUBLE_EQ((*mitte)[0], 0.2);
  EXPECT_DOUBLE_EQ((*mitte)[3], 0.6);
  EXPECT_TRUE(_lage_bei(punkte, 0.0));
  EXPECT_FALSE(_lage_bei(punkte, 0.7));   // 0.6 s gap: player lost
  // Outside the first and last point there is no position, as nothing is extrapolated.
  EXPECT_FALSE(_lage_bei(punkte, -0.1));
  EXPECT_FALSE(_lage_bei(punkte, 1.1));
  EXPECT_FALSE(_lage_bei({}, 0));
}

TEST(KreiseAss, SpotlightTextOfOneTrack) {
  const auto text = kreise_ass_text(mit_spuren(json::array({spur("#ff8000", ZWEI_PUNKTE)})), {10, 20}, 1280, 720, "spotlight");
  ASSERT_TRUE(text);
  EXPECT_TRUE(text->starts_with("[Script Info]\nScriptType: v4.00+\nPlayResX: 1280\nPlayResY: 720\nWrapStyle: 2\n"));
  EXPECT_NE(text->find("\n[Events]\nFormat: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\n"),
            std::string::npos);
  EXPECT_TRUE(text->ends_with("{\\p0}\n"));
  const auto zeilen = ereignisse(*text);
  // One pair of points gives four layers: the darkening with its hole, a soft fill in the colour,
  // a dark ring and the coloured ring on top.
  ASSERT_EQ(zeilen.size(), 4u);
  // The rectangle reaches 200 px past the picture on each side, as -800 / 4 = -200 and 5920 / 4 =
  // 1480, which keeps its blurred edge out of sight.
  EXPECT_TRUE(zeilen[0].starts_with("Dialogue: 0,0:00:00.00,0:00:00.40,K,,0,0,0,,{\\an7\\pos(0,0)\\1c&H000000&\\1a&H8C&"
                                    "\\bord0\\shad0\\blur8.6\\p3}m -800 -800 l 5920 -800 l 5920 3680 l -800 3680 "
                                    "l -800 -800 m "));
  // The ring sits at the player's feet: y is (0.5 + 0.2 / 2) × 720 = 432. x runs from 0.5 × 1280 =
  // 640 to 0.6 × 1280 = 768.
  const std::string bewegung = "{\\an7\\move(640.0,432.0,768.0,432.0)";
  EXPECT_TRUE(zeilen[1].starts_with("Dialogue: 1,0:00:00.00,0:00:00.40,K,,0,0,0,," + bewegung +
                                    "\\1c&H0080FF&\\1a&HB4&\\bord0\\shad0\\blur8.0\\p3}"));
  EXPECT_TRUE(zeilen[2].starts_with("Dialogue: 2,0:00:00.00,0:00:00.40,K,,0,0,0,," + bewegung +
                                    "\\1a&HFF&\\shad0\\bord5.1\\3c&H000000&\\3a&H70&\\p3}"));
  // The ellipse is drawn around the origin because `\move` supplies the place. Its radii come from
  // the box width: 128 × 0.85 = 108.8 and 108.8 × 0.38 = 41.344.
  EXPECT_EQ(zeilen[3], "Dialogue: 3,0:00:00.00,0:00:00.40,K,,0,0,0,," + bewegung + "\\1a&HFF&\\shad0\\bord2.4\\3c&H0080FF&\\p3}" +
                           _ellipse_pfad(108.8, 41.344, 0, 0, Richtung::vorwaerts) + "{\\p0}");
}

TEST(KreiseAss, KreisStyleDrawsOnlyTheRing) {
  const auto text = kreise_ass_text(mit_spuren(json::array({spur("#ff8000", ZWEI_PUNKTE)})), {10, 20}, 1280, 720, "kreis");
  ASSERT_TRUE(text);
  const auto zeilen = ereignisse(*text);
  ASSERT_EQ(zeilen.size(), 2u);
  EXPECT_TRUE(zeilen[0].starts_with("Dialogue: 2,"));
  // Without the darkening the outlines are thicker than in the spotlight style, 7.0 and 3.2
  // instead of 5.1 and 2.4.
  EXPECT_NE(zeilen[0].find("\\bord7.0\\3c&H000000&"), std::string::npos);
  EXPECT_TRUE(zeilen[1].starts_with("Dialogue: 3,"));
  EXPECT_NE(zeilen[1].find("\\bord3.2\\3c&H0080FF&"), std::string::npos);
}

TEST(KreiseAss, CopiesGapsAndTracksOutsideTheSegment) {
  // the same track on a copied scene is drawn once
  const auto doppelt = kreise_ass_text(
      mit_spuren(json::array({spur("#ff8000", ZWEI_PUNKTE), spur("#ff8000", ZWEI_PUNKTE)})), {10, 20}, 1280, 720, "");
  ASSERT_TRUE(doppelt);
  // The empty style gives the same four lines as "spotlight".
  EXPECT_EQ(ereignisse(*doppelt).size(), 4u);
  // another colour is another track: one darkening with two holes, two sets of rings
  const auto zwei = kreise_ass_text(
      mit_spuren(json::array({spur("#ff8000", ZWEI_PUNKTE), spur("#00ff00", ZWEI_PUNKTE)})), {10, 20}, 1280, 720, "");
  ASSERT_TRUE(zwei);
  const auto zeilen = ereignisse(*zwei);
  // One shared darkening plus three lines per track. A darkening for each track would cover the
  // other track's hole.
  ASSERT_EQ(zeilen.size(), 7u);
  std::size_t locher = 0;
  // The outer rectangle is not counted, since its `m` follows the closing brace without a space.
  for (std::size_t pos = zeilen[0].find(" m "); pos != std::string::npos; pos = zeilen[0].find(" m ", pos + 1)) ++locher;
  EXPECT_EQ(locher, 2u);

  // 0.6 s between the points is too long for a pair, so nothing is left to draw and the result is
  // empty instead of a bare header.
  const json luecke = json::parse("[[10, 0.5, 0.5, 0.1, 0.2], [10.6, 0.6, 0.5, 0.1, 0.2]]");
  EXPECT_FALSE(kreise_ass_text(mit_spuren(json::array({spur("#ff8000", luecke)})), {10, 20}, 1280, 720, ""));
  // The track ends at 10.4, before this segment starts.
  EXPECT_FALSE(kreise_ass_text(mit_spuren(json::array({spur("#ff8000", ZWEI_PUNKTE)})), {11, 20}, 1280, 720, ""));
  EXPECT_FALSE(kreise_ass_text(mit_spuren(json::array({spur("#ff8000", ZWEI_PUNKTE)})), {10, 20}, 0, 720, ""));
  EXPECT_FALSE(kreise_ass_text(mit_spuren(json::array({spur("#ff8000", json::parse("[[10, 0.5, 0.5, 0.1, 0.2]]"))})),
                               {10, 20}, 1280, 720, ""));
  EXPECT_FALSE(kreise_ass_text({}, {10, 20}, 1280, 720, ""));
}

TEST(KreiseAss, InjectedColourAndMalformedPointsStayOutOfTheText) {
  // The second point holds a string and the third is too short. Both are skipped, and the outer
  // two, 0.4 s apart, are joined directly.
  const json punkte = json::parse(R"([[10, 0.5, 0.5, 0.1, 0.2], [10.2, "x", 0.5, 0.1, 0.2], [10.1, 0.5], [10.4, 0.6, 0.5, 0.1, 0.2]])");
  const auto text = kreise_ass_text(mit_spuren(json::array({spur("#fff}{\\b1", punkte)})), {10, 20}, 1280, 720, "kreis");
  ASSERT_TRUE(text);
  EXPECT_EQ(text->find("\\b1"), std::string::npos);
  EXPECT_NE(text->find("\\3c&H0AD6FF&"), std::string::npos);
  EXPECT_EQ(ereignisse(*text).size(), 2u);  // only the two valid points form a pair
}

TEST(KreiseAss, RingEnteringTheSegmentStartsWhereThePlayerIs) {
  const json punkte = json::parse("[[9.8, 0.4, 0.5, 0.1, 0.2], [10.2, 0.6, 0.5, 0.1, 0.2]]");
  // The segment starts halfway between the points, so x begins at 0.5 × 1000 = 500 and not at the
  // 400 of the earlier point. The line lasts the remaining 0.2 s.
  const auto text = kreise_ass_text(mit_spuren(json::array({spur("#ff8000", punkte)})), {10, 20}, 1000, 720, "kreis");
  ASSERT_TRUE(text);
  const auto zeilen = ereignisse(*text);
  ASSERT_EQ(zeilen.size(), 2u);
  EXPECT_TRUE(zeilen[0].starts_with("Dialogue: 2,0:00:00.00,0:00:00.20,K,,0,0,0,,{\\an7\\move(500.0,432.0,600.0,432.0)"));
}

}  // namespace
}  // namespace fieldreel::szenen
