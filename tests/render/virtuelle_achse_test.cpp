// The virtual axis of a render over several recordings: offsets and gaps, the
// markers moved onto it and cut at their file's end, the kick-offs of each
// game, and the match clock across file borders.

#include <gtest/gtest.h>

#include "ffmpeg/render_fehler.hpp"
#include "render/virtuelle_achse.hpp"
#include "scenes/spieluhr.hpp"

namespace fieldreel::render {
namespace {

using nlohmann::json;

// One half of 45 minutes, in seconds.
constexpr int HALBZEIT_S = 2700;

// The files share one `src`, because these tests tell them apart by position and not by path.
json datei(json markers) { return json{{"src", "x.mp4"}, {"markers", std::move(markers)}}; }
json spiel(std::vector<json> dateien) { return json{{"dateien", dateien}}; }
json anpfiff(double zeit) { return json{{"type", "anpfiff"}, {"time", zeit}}; }

// One source per duration, in the order of the files counted through all games.
std::vector<AchsenQuelle> quellen(std::vector<double> dauern) {
  std::vector<AchsenQuelle> liste;
  for (double dauer : dauern) liste.push_back({"x.mp4", dauer});
  return liste;
}

// Leaves the type filter and the scene selection unset, so an excluded marker in a test using this
// helper comes from the file borders alone.
VirtuelleAchse achse_von(const json& spiele, std::vector<double> dauern, double vorlauf_s = 0) {
  return virtuelle_achse(spiele, quellen(std::move(dauern)), LUECKE_S, std::nullopt, vorlauf_s, std::nullopt);
}

TEST(VirtuelleAchse, DateienLiegenMitLueckeHintereinander) {
  struct Fall {
    const char* grund;
    double vorlauf_s;
    double v0, v1, dauer;
  };
  const json spiele = json::array({spiel({datei(json::array()), datei(json::array())})});
  // The gap is 600 s: the second file starts at 2700 + 600 = 3300 and the axis ends at 3300 + 2800
  // = 6100, with no gap after the last file. The lead for title cards is 600 s as well and shifts
  // everything by that amount, giving 600, 3900 and 6700.
  for (const Fall& fall : {Fall{"without title cards", 0, 0, 3300, 6100},
                           Fall{"title cards leave room for the first card", TITELTAFEL_VORLAUF_S, 600, 3900, 6700}}) {
    const VirtuelleAchse achse = achse_von(spiele, {2700, 2800}, fall.vorlauf_s);
    ASSERT_EQ(achse.dateien.size(), 2u) << fall.grund;
    EXPECT_DOUBLE_EQ(achse.dateien[0].von_s, fall.v0) << fall.grund;
    EXPECT_DOUBLE_EQ(achse.dateien[1].von_s, fall.v1) << fall.grund;
    EXPECT_DOUBLE_EQ(achse.dateien[1].bis_s, fall.v1 + 2800) << fall.grund;
    EXPECT_DOUBLE_EQ(achse.dauer_s, fall.dauer) << fall.grund;
  }
}

TEST(VirtuelleAchse, MarkerWandernAufDieAchseUndEndenMitIhrerDatei) {
  const json spiele = json::array(
      {spiel({datei(json::array({anpfiff(5)})),
              datei(json::array({json{{"id", "ueber"}, {"type", "tor"}, {"time", 95}, {"clipStart", 95}, {"clipEnd", 130}},
                                 json{{"id", "danach"}, {"type", "chance"}, {"time", 101}},
                                 json{{"id", "spur"}, {"type", "aktion"}, {"time", 10},
                                      {"verfolgungen", {{{"farbe", "#ff0000"}, {"punkte", {{11, 0.5, 0.5, 0.1, 0.1}}}}}}}}))}),
       spiel({datei(json::array({anpfiff(1)}))})});
  // With the 600 s gap the files start at 0, 650 and 1350. Times in the markers count from the
  // start of their own file, so "ueber" at 95 lands on 745 and its clip end is cut from 780 to
  // 750.
  const VirtuelleAchse achse = achse_von(spiele, {50, 100, 30});
  const double v1 = 50 + LUECKE_S;
  const double v2 = v1 + 100 + LUECKE_S;
  // The scene past its file's end stays in the list and is only flagged, so the indexes below
  // follow the order of the input.
  ASSERT_EQ(achse.markers.size(), 5u);
  const auto& ueber = achse.markers[1];
  EXPECT_DOUBLE_EQ(ueber.time.value(), v1 + 95);
  EXPECT_DOUBLE_EQ(ueber.clip_end.value(), v1 + 100) << "the clip end is cut at the file's end";
  EXPECT_FALSE(ueber.excluded);
  // `quelle` and `spiel` count from 0: this is the second file, within the first game.
  EXPECT_EQ(ueber.roh["quelle"], 1);
  EXPECT_EQ(ueber.roh["spiel"], 0);
  EXPECT_DOUBLE_EQ(ueber.datei_ende.value(), v1 + 100);
  EXPECT_TRUE(achse.markers[2].excluded) << "a scene that starts after its file's end is not cut";
  ASSERT_EQ(achse.markers[3].verfolgungen.size(), 1u);
  // The first value of a track point is its time and has to move along with the marker, here from
  // 11 to 661. Otherwise the drawn ring would lose its scene.
  EXPECT_DOUBLE_EQ(achse.markers[3].verfolgungen[0].punkte[0][0], v1 + 11);
  EXPECT_EQ(achse.markers[4].roh["spiel"], 1);
  EXPECT_DOUBLE_EQ(achse.markers[4].time.value(), v2 + 1);

  ASSERT_EQ(achse.anpfiffe_je_spiel.size(), 2u);
  // The imagined kick-off sits at the start of the file, 650. The list of marked kick-offs leaves
  // it out, and `ohne_anpfiff` names the file by its index, so the clock can tell the two kinds
  // apart.
  EXPECT_EQ(achse.anpfiffe_je_spiel[0], (std::vector<double>{5, v1})) << "file 2 gets an imagined kick-off";
  EXPECT_EQ(achse.eigene_anpfiffe_je_spiel[0], (std::vector<double>{5}));
  EXPECT_EQ(achse.ohne_anpfiff, (std::vector<std::size_t>{1}));
}

TEST(VirtuelleAchse, TypenUndSzenenauswahlSchliessenSzenenAus) {
  const json spiele = json::array({spiel({datei(json::array({json{{"id", "t"}, {"type", "tor"}, {"time", 10}},
                                                           json{{"id", "c"}, {"type", "chance"}, {"time", 20}}}))})});
  // The type filter compares `type`, the selection further down compares `id`. Both flag the
  // marker as excluded and keep it in the list, so the indexes 0 and 1 stay valid.
  const VirtuelleAchse nur_tore =
      virtuelle_achse(spiele, quellen({60}), LUECKE_S, std::vector<std::string>{"tor"}, 0, std::nullopt);
  EXPECT_FALSE(nur_tore.markers[0].excluded);
  EXPECT_TRUE(nur_tore.markers[1].excluded);
  const VirtuelleAchse nur_c =
      virtuelle_achse(spiele, quellen({60}), LUECKE_S, std::nullopt, 0, std::vector<std::string>{"c"});
  EXPECT_TRUE(nur_c.markers[0].excluded);
  EXPECT_FALSE(nur_c.markers[1].excluded);
}

TEST(VirtuelleAchse, FehlendeAngabenScheitern) {
  const json spiele = json::array({spiel({datei(json::array()), datei(json::array())})});
  struct Fall {
    const char* grund;
    std::vector<AchsenQuelle> quellen;
    const char* code;
    const char* text;
  };
  // A duration of zero is treated like an unknown one, since no later file could be placed after
  // it. The messages count files from 1, while the axis itself counts from 0.
  const Fall faelle[] = {
      {"second duration unknown", {{"a.mp4", 10.0}, {"b.mp4", std::nullopt}}, "render_fehler", "Dauer von Datei 2 unbekannt"},
      {"zero duration", {{"a.mp4", 0.0}, {"b.mp4", 10.0}}, "render_fehler", "Dauer von Datei 1 unbekannt"},
      {"one source for two files", {{"a.mp4", 10.0}}, "quelle_fehlt", "Keine Quelle fuer Datei 2"},
  };
  for (const Fall& fall : faelle) {
    try {
      virtuelle_achse(spiele, fall.quellen, LUECKE_S, std::nullopt, 0, std::nullopt);
      // Records the failure without leaving the function, so the remaining cases still run.
      ADD_FAILURE() << fall.grund << ": no failure";
    } catch (const ffmpeg::RenderFehler& fehler) {
      EXPECT_EQ(fehler.code, fall.code) << fall.grund;
      EXPECT_EQ(fehler.text, fall.text) << fall.grund;
    }
  }
}

// The clock at `zeit_s` on the axis in a section of file `k` starting there.
std::string uhr(const VirtuelleAchse& achse, std::size_t k, double zeit_s) {
  // The base is the axis time at which the clock would read 0:00. For example, a base of 660 at
  // axis time 2100 leaves 1440 s, shown as 24:00.
  return szenen::format_match_clock(zeit_s - uhr_basis_abschnitt(achse, k, zeit_s, HALBZEIT_S));
}

TEST(MehrquellenUhr, DreiDateienMitFortgesetzterErsterHalbzeit) {
  // File 1 holds the first kick-off, file 2 continues the first half without
  // one, file 3 holds the second-half kick-off 120 s in.
  const json spiele = json::array(
      {spiel({datei(json::array({anpfiff(60)})), datei(json::array()), datei(json::array({anpfiff(120)}))})});
  // The files start at 0, 2100 and 4200. The base is 60 in the first file and 660 in the second,
  // the same kick-off moved by the gap. In the third it is 4320 - 2700 = 1620, because the
  // kick-off there has to read 45:00.
  const VirtuelleAchse achse = achse_von(spiele, {1500, 1500, 3000});
  const double v1 = achse.dateien[1].von_s;
  const double v2 = achse.dateien[2].von_s;
  EXPECT_EQ(uhr(achse, 0, 60), "0:00");
  EXPECT_EQ(uhr(achse, 0, 1500), "24:00");
  // Counting the gap would show 34:00 here, as 2100 - 60 is 2040 s.
  EXPECT_EQ(uhr(achse, 1, v1), "24:00") << "file 2 continues the clock of file 1, the gap not counted";
  EXPECT_EQ(uhr(achse, 1, v1 + 1000), "40:40");
  EXPECT_EQ(uhr(achse, 2, v2 + 120), "45:00") << "the real second-half kick-off";
  EXPECT_EQ(uhr(achse, 2, v2 + 720), "55:00");
  EXPECT_EQ(uhr(achse, 2, v2 + 116), "44:56") << "before the kick-off the clock counts towards it";
}

TEST(MehrquellenUhr, ZweiteDateiVierSekundenVorDemAnpfiff) {
  // The second file starts at 3400 and its kick-off lies at 3404, so the base is 704 and the file
  // opens at 2696 s. The kick-off ahead in the same file sets the clock, not the one already
  // passed in the first file.
  const json spiele = json::array({spiel({datei(json::array({anpfiff(0)})), datei(json::array({anpfiff(4)}))})});
  const VirtuelleAchse achse = achse_von(spiele, {2800, 2800});
  const double v1 = achse.dateien[1].von_s;
  EXPECT_EQ(uhr(achse, 1, v1), "44:56");
  EXPECT_EQ(uhr(achse, 1, v1 + 4), "45:00");
  EXPECT_EQ(uhr(achse, 0, 2700), "45:00");
}

TEST(MehrquellenUhr, MitEinemAnpfiffZaehltDerGedachteAlsHalbzeit) {
  // One kick-off marked: the second file's imagined kick-off starts the second half.
  const json spiele = json::array({spiel({datei(json::array({anpfiff(10)})), datei(json::array())})});
  // Differs from the three-file case, where two marked kick-offs leave the imagined one out of the
  // count. The base is 3400 - 2700 = 700. Merely continuing the first file would give 2790 s, or
  // 46:30, at this point.
  const VirtuelleAchse achse = achse_von(spiele, {2800, 2800});
  const double v1 = achse.dateien[1].von_s;
  EXPECT_EQ(uhr(achse, 1, v1), "45:00");
  EXPECT_EQ(uhr(achse, 1, v1 + 60), "46:00");
}

TEST(MehrquellenUhr, UhrBasisZaehltAnpfiffeBisZumStart) {
  const std::vector<double> anpfiffe{100, 3000, 6000};
  // Without any kick-off the clock shows plain axis time.
  EXPECT_DOUBLE_EQ(uhr_basis({}, 50, HALBZEIT_S), 0);
  // Before the first kick-off its own time is the base, so the difference is negative there.
  EXPECT_DOUBLE_EQ(uhr_basis(anpfiffe, 50, HALBZEIT_S), 100);
  EXPECT_DOUBLE_EQ(uhr_basis(anpfiffe, 100 - 0.0000005, HALBZEIT_S), 100);
  EXPECT_DOUBLE_EQ(uhr_basis(anpfiffe, 3000, HALBZEIT_S), 3000 - 2700);
  // Each kick-off already passed adds one half: the third one starts at 5400 s, which puts the
  // base at 600.
  EXPECT_DOUBLE_EQ(uhr_basis(anpfiffe, 7000, HALBZEIT_S), 6000 - 5400);
  // The file spans 2900 to 4000, so the kick-off at 3000 lies ahead within it and is used although
  // the start is 2990. In the next line the file ends at 2950, that kick-off is outside, and the
  // base falls back to the first.
  EXPECT_DOUBLE_EQ(uhr_basis_datei(anpfiffe, 2990, HALBZEIT_S, 2900, 4000), 3000 - 2700);
  EXPECT_DOUBLE_EQ(uhr_basis_datei(anpfiffe, 2990, HALBZEIT_S, 0, 2950), 100);
}

}  // namespace
}  // namespace fieldreel::render
