/*
 * Checks the match clock drawn from kick-off markers. The clock text is the position in the
 * recording minus a base, and the base is the kick-off in force minus the playing time of the
 * periods before it. The tests follow that chain from the half length and the list of kick-offs to
 * the base, for one recording and for a later file of the same match. Positions are given in
 * frames or in seconds, depending on the function.
 */
#include "scenes/spieluhr.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace fieldreel::szenen {
namespace {

using nlohmann::json;

std::vector<Marker> liste(const char* text) { return marker_liste(json::parse(text)); }

// Seconds are cut, not rounded: 425.99 gives 7 minutes and 5 seconds. Minutes run on past 59
// without hours, and negative or NaN input shows 0:00.
TEST(Spieluhr, ClockText) {
  const std::pair<double, const char*> faelle[] = {
      {0, "0:00"}, {425.99, "7:05"}, {5621, "93:41"}, {-3, "0:00"}, {59.999, "0:59"}, {6000, "100:00"},
      {std::nan(""), "0:00"}};
  for (const auto& [sekunden, text] : faelle) EXPECT_EQ(format_match_clock(sekunden), text) << sekunden;
}

// Both limits are included, and 40.0 counts as whole. Anything else falls back to 2700 s, which is
// 45 minutes. 1e300 does not fit an int, so the range has to be checked before converting.
TEST(Spieluhr, HalfLengthCountsOnlyWholeMinutesFromFiveToSixty) {
  const std::pair<const char*, int> faelle[] = {
      {R"({"halbzeitMinuten":40})", 2400}, {R"({"halbzeitMinuten":40.0})", 2400}, {R"({"halbzeitMinuten":5})", 300},
      {R"({"halbzeitMinuten":60})", 3600}, {R"({"halbzeitMinuten":40.5})", 2700}, {R"({"halbzeitMinuten":"40"})", 2700},
      {R"({"halbzeitMinuten":true})", 2700}, {R"({"halbzeitMinuten":4})", 2700}, {R"({"halbzeitMinuten":61})", 2700},
      {R"({"halbzeitMinuten":-40})", 2700}, {R"({"halbzeitMinuten":null})", 2700}, {R"({})", 2700},
      {R"({"halbzeitMinuten":1e300})", 2700}};
  for (const auto& [request, sekunden] : faelle) EXPECT_EQ(halbzeit_sekunden(json::parse(request)), sekunden) << request;
}

// The times come back sorted, 3100.001 counts as a copy of 3100 although its group differs, and
// kick-offs without a numeric time are left out instead of being read as 0.
TEST(Spieluhr, KickOffsAfterCopyRemoval) {
  const auto markers = liste(R"([
    {"type":"anpfiff","time":3100,"groupId":"a"},
    {"type":"anpfiff","time":3100.001,"groupId":"b"},
    {"type":"anpfiff","time":30},
    {"type":"anpfiff"},
    {"type":"anpfiff","time":"12"},
    {"type":"tor","time":5}
  ])");
  EXPECT_EQ(_anpfiffe_alle(markers), (std::vector<double>{30, 3100}));
  const auto [erster, zweiter] = _anpfiffe(markers);
  EXPECT_DOUBLE_EQ(erster, 30);
  EXPECT_EQ(zweiter, 3100.0);
  // Without a kick-off the first value is 0 and the second stays empty, so callers can tell a
  // missing second half from one at 0.
  const auto [kein, keiner] = _anpfiffe(liste(R"([{"type":"tor","time":5}])"));
  EXPECT_DOUBLE_EQ(kein, 0);
  EXPECT_FALSE(keiner);
}

// The first frame of the half is the first one at or after the kick-off, so a frame that starts
// earlier still belongs to the first half.
TEST(Spieluhr, SecondHalfTestOnTheFrameGrid) {
  const Bruch ntsc(30000, 1001);
  // 100 s × 29.97 = 2997.002997…: the half begins with frame 2998.
  EXPECT_FALSE(zweite_halbzeit(2997, ntsc, 100.0));
  EXPECT_TRUE(zweite_halbzeit(2998, ntsc, 100.0));
  // a kick-off on a frame boundary (1001/30000 × 3000 = 100.1 s) begins with that frame
  EXPECT_TRUE(zweite_halbzeit(3000, ntsc, 100.1));
  EXPECT_FALSE(zweite_halbzeit(2999, ntsc, 100.1));
  // 12.5 s × 25 = 312.5 goes up to 313; rounding ties to even would wrongly give 312.
  EXPECT_TRUE(zweite_halbzeit(313, Bruch(25), 12.5));
  EXPECT_FALSE(zweite_halbzeit(312, Bruch(25), 12.5));
}

// With kick-offs at 30 and 3100 the second base is 3100 - 2700 = 400, so 3200 s shows 2800 s of
// play.
TEST(Spieluhr, ClockBaseOfASingleRecording) {
  const Bruch fps(25);
  const std::vector<double> zwei{30, 3100};
  // a section at 3200 s in the second half: base 400, clock 46:40
  EXPECT_DOUBLE_EQ(uhr_basis_bild(zwei, 3200 * 25, fps, 2700), 400);
  EXPECT_EQ(format_match_clock(3200 - uhr_basis_bild(zwei, 3200 * 25, fps, 2700)), "46:40");
  // at the second kick-off's frame the clock reads 45:00
  EXPECT_EQ(format_match_clock(3100 - uhr_basis_bild(zwei, 3100 * 25, fps, 2700)), "45:00");
  // One frame before the second kick-off the first one still holds, so the clock runs on past
  // 45:00 in stoppage time.
  EXPECT_DOUBLE_EQ(uhr_basis_bild(zwei, 3100 * 25 - 1, fps, 2700), 30);
  EXPECT_DOUBLE_EQ(uhr_basis_bild(zwei, 0, fps, 2700), 30);  // before the first kick-off
  EXPECT_DOUBLE_EQ(uhr_basis_bild({}, 500, fps, 2700), 0);
  // three periods of 20 minutes
  const std::vector<double> drei{10, 1300, 2600};
  // The second period subtracts one period length, the third two: 2600 - 2 × 1200 = 200.
  EXPECT_DOUBLE_EQ(uhr_basis_bild(drei, 1400 * 25, fps, 1200), 1300 - 1200);
  EXPECT_EQ(format_match_clock(2600 - uhr_basis_bild(drei, 2600 * 25, fps, 1200)), "40:00");
  // The version in seconds follows the same rule without a frame grid: 2600 itself already belongs
  // to the third period, 2599.9 does not.
  EXPECT_DOUBLE_EQ(uhr_basis_sekunden(drei, 2600, 1200), 200);
  EXPECT_DOUBLE_EQ(uhr_basis_sekunden(drei, 2599.9, 1200), 100);
  EXPECT_DOUBLE_EQ(uhr_basis_sekunden(zwei, 3200, 2700), 400);
}

TEST(Spieluhr, LaterFileOfAMatch) {
  struct Fall {
    const char* request;
    std::optional<ImSpiel> erwartet;
  };
  // Bad parts read as zero separately: a score of 1000 becomes 0:0 while the earlier kick-off
  // stays, and 21 earlier kick-offs become 0 while 0:3 stays. One bad number spoils the whole
  // score, so [-1,3] loses the 3 too. If nothing but zeros remains, the result is nullopt. Unlike
  // the half length, 1.0 is not accepted here.
  const Fall faelle[] = {
      {R"({"tafel":{"imSpiel":{"vorstand":[1,0],"anpfiffeVorher":1}}})", ImSpiel{1, 0, 1}},
      {R"({"tafel":{"imSpiel":{"vorstand":[1000,0],"anpfiffeVorher":1}}})", ImSpiel{0, 0, 1}},
      {R"({"tafel":{"imSpiel":{"vorstand":[1,0,0]}}})", std::nullopt},
      {R"({"tafel":{"imSpiel":{"vorstand":[true,2]}}})", std::nullopt},
      {R"({"tafel":{"imSpiel":{"vorstand":[1.0,2]}}})", std::nullopt},
      {R"({"tafel":{"imSpiel":{"vorstand":[0,3],"anpfiffeVorher":21}}})", ImSpiel{0, 3, 0}},
      {R"({"tafel":{"imSpiel":{"vorstand":[-1,3]}}})", std::nullopt},
      {R"({"tafel":{"imSpiel":{"vorstand":[0,0],"anpfiffeVorher":0}}})", std::nullopt},
      {R"({"tafel":{"imSpiel":[1,0]}})", std::nullopt},
      {R"({"tafel":null})", std::nullopt},
  };
  for (const auto& fall : faelle) EXPECT_EQ(datei_im_spiel(json::parse(fall.request)), fall.erwartet) << fall.request;

  // The kick-offs 0.4 µs apart count as one; otherwise 1500 would open one period too many. The
  // last argument is the number of kick-offs in earlier files: the base at 60 is 60 - 1 × 2700 =
  // -2640, which makes 60 s read 2700 s.
  const auto markers = liste(R"([{"type":"anpfiff","time":60},{"type":"anpfiff","time":60.0000004},
                                 {"type":"anpfiff","time":1500}])");
  // the file starts with the second half's kick-off: 45:00 at the kick-off
  EXPECT_EQ(format_match_clock(60 - anpfiff_wert_im_spiel(markers, 60, 2700, 1)), "45:00");
  // a section 4 s before the file's first kick-off counts towards it
  EXPECT_EQ(format_match_clock(56 - anpfiff_wert_im_spiel(markers, 56, 2700, 1)), "44:56");
  // a later kick-off of this file opens the next period
  EXPECT_DOUBLE_EQ(anpfiff_wert_im_spiel(markers, 1600, 1200, 1), 1500 - 2 * 1200);
  // no kick-off in this file: an imagined one at 0
  EXPECT_DOUBLE_EQ(anpfiff_wert_im_spiel({}, 10, 2700, 2), -5400);
}

}  // namespace
}  // namespace fieldreel::szenen
