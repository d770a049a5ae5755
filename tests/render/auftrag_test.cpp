/*
 * Follows a render request from its JSON to a picture drawn by ffmpeg. einzel_anfrage_lesen reads
 * the request, _auftrag_vorbereiten puts logos, fonts and board pictures into a working folder and
 * works out sizes, and _abschnitt_filter turns that result into the graph and input files of one
 * section. The graph names fonts and track files without a path, so preparation, filter and the
 * ffmpeg run must all get the same folder. Some tests only look for pieces of the graph text;
 * others run it, because only ffmpeg can show that the escaping and the computed sizes hold.
 */
#include <gtest/gtest.h>

#include <limits>

#include "ffmpeg/render_fehler.hpp"
#include "ffmpeg_hilfe.hpp"
#include "render/abschnitt_filter.hpp"
#include "render/anfrage_form.hpp"
#include "render/auftrag.hpp"

namespace fieldreel::render {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// The installed DejaVu fonts through the real fontconfig look-up, and no program folder.
SchriftQuelle system_schriften() { return SchriftQuelle::system({}); }
// Both parts are empty, so no font is found and the result does not depend on what the machine has
// installed.
SchriftQuelle keine_schriften() { return SchriftQuelle{{}, {}}; }

// Builds a goal through the same JSON reader that requests use. The time is in seconds of the
// source, not of the section.
szenen::Marker tor(double zeit, const char* team) {
  return szenen::marker_aus_json(json{{"type", "tor"}, {"team", team}, {"time", zeit}});
}

TEST(EffektiveGroesse, WieFfmpegsScale) {
  struct Fall {
    Groesse quelle;
    std::optional<int> hoehe;
    Groesse erwartet;
  };
  // The width is scaled, halved, rounded and doubled, so it is even: 1282 * 360 / 720 = 641, half
  // of it is 320.5, rounded to 321, which gives 642. Without a height the source's size is kept.
  const std::vector<Fall> faelle = {
      {{1920, 1080}, std::nullopt, {1920, 1080}},
      {{1920, 1080}, 720, {1280, 720}},
      {{1282, 720}, 360, {642, 360}},  // 320.5 rounds away from zero, as ffmpeg does
      {{1278, 720}, 360, {640, 360}},  // 319.5 too
      {{1440, 1080}, 480, {640, 480}},
  };
  for (const Fall& f : faelle) EXPECT_EQ(effektive_groesse(f.quelle, f.hoehe), f.erwartet);
  EXPECT_EQ(aufloesung_hoehe(json(720)), 720);
  EXPECT_EQ(aufloesung_hoehe(json("1080")), 1080);
  EXPECT_EQ(aufloesung_hoehe(json("original")), std::nullopt);
  EXPECT_EQ(aufloesung_hoehe(json(-5)), std::nullopt);
  // A JSON true must not be taken for the number 1.
  EXPECT_EQ(aufloesung_hoehe(json(true)), std::nullopt);
}

// Only "original" or a whole even height from 144 to 4320 is taken; every other
// value renders at the source's height instead of failing in ffmpeg.
TEST(AufloesungHoehe, NurGeradeHoehenImBereich) {
  struct Fall {
    json wert;
    std::optional<int> erwartet;
  };
  // Both limits are tried with their nearest even neighbours, 142 and 4322. Numbers may come as
  // text or as a whole floating-point value, but text must be digits only, without a space or a
  // unit. The huge values guard the conversion: 1e300 fits no integer type, and the text
  // 18446744073709552336 is 2^64 + 720, which would pass as 720 if the reading wrapped around.
  const std::vector<Fall> faelle = {
      {json(144), 144},
      {json(4320), 4320},
      {json("720"), 720},
      {json(1080.0), 1080},
      {json(std::uint64_t{2160}), 2160},
      {json("original"), std::nullopt},
      {json(nullptr), std::nullopt},
      {json(721), std::nullopt},
      {json("721"), std::nullopt},
      {json(2), std::nullopt},
      {json(142), std::nullopt},
      {json(4322), std::nullopt},
      {json(100000), std::nullopt},
      {json("100000"), std::nullopt},
      {json(-720), std::nullopt},
      {json("-720"), std::nullopt},
      {json(0), std::nullopt},
      {json(720.5), std::nullopt},
      {json(1e300), std::nullopt},
      {json(std::numeric_limits<std::uint64_t>::max()), std::nullopt},
      {json("18446744073709552336"), std::nullopt},
      {json("720p"), std::nullopt},
      {json(" 720"), std::nullopt},
      {json(""), std::nullopt},
      {json::array({720}), std::nullopt},
      {json{{"hoehe", 720}}, std::nullopt},
  };
  // The dumped value names the failing case, since the table has no reason texts.
  for (const Fall& f : faelle) EXPECT_EQ(aufloesung_hoehe(f.wert), f.erwartet) << f.wert.dump();
}

// Compares the computed size with what ffmpeg really puts out, for the two widths whose half lies
// exactly between two whole numbers. If the two differed, overlays would be placed for a picture
// of another size.
TEST(EffektiveGroesse, StimmtMitDerWirklichenAusgabe) {
  const fs::path ordner = testhilfe::neuer_ordner("groesse");
  for (const auto& [breite, hoehe, ziel] : {std::tuple{1282, 720, 360}, std::tuple{1278, 720, 360}}) {
    const json request = {{"settings", {{"resolution", ziel}}}};
    const AuftragVorbereitung v = _auftrag_vorbereiten(einzel_anfrage_lesen(request), Groesse{breite, hoehe}, ordner,
                                                       std::nullopt, keine_schriften());
    ASSERT_TRUE(v.effektiv);
    // The section is given as start and end in seconds. No goals are needed, as only the scaling
    // counts here.
    const AbschnittFilter f = _abschnitt_filter(v, {0, 1}, 0, {}, 0, ordner, "[0:v]");
    const auto lauf = testhilfe::graph_laufen(
        "color=c=black:s=" + std::to_string(breite) + "x" + std::to_string(hoehe) + ":d=1:r=5", f.graph, f.eingaben,
        ordner);
    ASSERT_EQ(lauf.code, 0) << lauf.fehler;
    EXPECT_EQ(lauf.breite, v.effektiv->breite);
    EXPECT_EQ(lauf.hoehe, v.effektiv->hoehe);
    // The run returns one picture with three bytes per pixel, so its length confirms the size a
    // second time.
    EXPECT_EQ(static_cast<long long>(lauf.bild.size()), v.effektiv->breite * v.effektiv->hoehe * 3);
  }
}

// What the preparation leaves in the folder and in its result: the logo is decoded into a file,
// the title font lies there under a fixed name, and parts not asked for stay empty.
TEST(AuftragVorbereiten, LogosSchriftenUndTitel) {
  const fs::path ordner = testhilfe::neuer_ordner("vorbereitung");
  const fs::path logo = testhilfe::ordner() / "rot.png";
  testhilfe::png_machen(logo, 40, 40, "red");
  // The request names group b, and only the first of the two markers belongs to it; the second has
  // no group. That is why one track marker is left below.
  const json request = {{"logos", {{"home", testhilfe::daten_adresse(logo)}}},
                        {"titel", {{"oben", "Finale"}, {"unten", "Kreisliga"}}},
                        {"settings", {{"resolution", "original"}}},
                        {"groupId", "b"},
                        {"markers", json::array({{{"type", "tor"}, {"time", 5}, {"groupId", "b"}},
                                                 {{"type", "tor"}, {"time", 6}}})}};
  const AuftragVorbereitung v = _auftrag_vorbereiten(einzel_anfrage_lesen(request), Groesse{1920, 1080}, ordner,
                                                     std::nullopt, system_schriften());
  EXPECT_EQ(v.ui_scale, szenen::Bruch(3));
  ASSERT_TRUE(v.logo_home);
  EXPECT_EQ(*v.logo_home, ordner / "home.png");
  EXPECT_TRUE(fs::file_size(*v.logo_home) > 0);
  EXPECT_FALSE(v.logo_away);
  ASSERT_TRUE(v.titel);
  // Only the file name is kept, since the graph refers to the font relative to the working folder.
  EXPECT_EQ(v.titel->schriften.titel, "titel.ttf");
  EXPECT_TRUE(fs::exists(ordner / "titel.ttf"));
  EXPECT_EQ(v.track_markers.size(), 1u);
  EXPECT_FALSE(v.tafel);

  // showTitel set to false wins over a title that is given.
  const json ohne_titel = {{"titel", {{"oben", "x"}}}, {"settings", {{"showTitel", false}}}};
  EXPECT_FALSE(
      _auftrag_vorbereiten(einzel_anfrage_lesen(ohne_titel), std::nullopt, ordner, std::nullopt, keine_schriften())
          .titel);
  // With an empty request and no known source size the scale falls back to 1 and there is no
  // output size, instead of an error.
  const AuftragVorbereitung ohne_groesse =
      _auftrag_vorbereiten(einzel_anfrage_lesen(json::object()), std::nullopt, ordner, std::nullopt, keine_schriften());
  EXPECT_EQ(ohne_groesse.ui_scale, szenen::Bruch(1));
  EXPECT_FALSE(ohne_groesse.effektiv);
}

TEST(AuftragVorbereiten, KaputtesLogoLaesstDenAuftragScheitern) {
  const fs::path ordner = testhilfe::neuer_ordner("kaputt");
  // Three ways to be broken: characters outside base64, no data address at all, and a well-formed
  // address with nothing in it. Each must stop the job; a video that silently lacks its logo would
  // be noticed too late.
  for (const std::string adresse : {"data:image/png;base64,@@@", "keine-adresse", "data:image/png;base64,"}) {
    const json request = {{"logos", {{"away", adresse}}}};
    EXPECT_THROW(
        _auftrag_vorbereiten(einzel_anfrage_lesen(request), Groesse{640, 360}, ordner, std::nullopt, keine_schriften()),
        ffmpeg::RenderFehler)
        << adresse;
  }
}

// A request with a board for the scores 0:0 and 1:0. Its positions refer to a picture 640 wide, so
// a narrower output scales them down. Names and titles are full of characters that mean something
// in a filter graph, such as apostrophe, colon, percent, brackets, comma, semicolon and backslash,
// so each graph that is run with them also tests the escaping.
json tafel_request(const fs::path& bild00, const fs::path& bild10) {
  return {{"tafel",
           {{"staende", {{"0:0", testhilfe::daten_adresse(bild00)}, {"1:0", testhilfe::daten_adresse(bild10)}}},
            {"referenzBreite", 640},
            {"x", 10},
            {"y", 8},
            {"breite", 120},
            {"hoehe", 40},
            {"uhr", {{"x", 80}, {"y", 5}, {"w", 36}, {"h", 30}}}}},
          {"teams", {{"home", "D'Alembert"}, {"away", "100% Einsatz"}}},
          {"titel", {{"oben", "D'Alembert: 100% [Einsatz]"}, {"unten", "Süd, Nord; \\ Ost"}}}};
}

// One preparation serves both sections, but the choice between board and score bar is made anew
// for each section, by whether every score in it has a picture.
TEST(AbschnittFilter, TafelUndRueckfallAufDieLeiste) {
  const fs::path ordner = testhilfe::neuer_ordner("tafel");
  const fs::path b00 = testhilfe::ordner() / "b00.png", b10 = testhilfe::ordner() / "b10.png",
                 sponsor = testhilfe::ordner() / "sp.png";
  testhilfe::png_machen(b00, 120, 40, "blue");
  testhilfe::png_machen(b10, 120, 40, "green");
  testhilfe::png_machen(sponsor, 60, 30, "yellow");
  const AuftragVorbereitung v =
      _auftrag_vorbereiten(einzel_anfrage_lesen(tafel_request(b00, b10)), Groesse{320, 180}, ordner,
                           SponsorTafelLogo{sponsor, "sp-1", 60, 30}, SchriftQuelle::system(testhilfe::ordner()));
  ASSERT_TRUE(v.tafel);
  EXPECT_EQ(v.tafel->bilder.size(), 2u);
  EXPECT_TRUE(fs::exists(ordner / "tafel_01.png"));
  EXPECT_EQ(v.tafel->uhr_schrift, "uhr.ttf");
  ASSERT_TRUE(v.sponsor_platte);

  // 0:0 then 1:0 inside the section: the board with two pieces and the plate.
  const std::vector<szenen::Marker> tore = {tor(10.5, "home")};
  // The goal at 10.5 lies half a second into the section that starts at 10, so the first picture
  // is shown while t is below 0.5. The output is half the reference width, which turns the
  // position 10, 8 into 5, 4.
  const AbschnittFilter mit_tafel = _abschnitt_filter(v, {10, 11}, 0, tore, 0, ordner, "[0:v]");
  // The order counts: the graph addresses its inputs by number, so the files must be handed to
  // ffmpeg just as they are listed here.
  EXPECT_EQ(mit_tafel.eingaben, (std::vector<fs::path>{ordner / "tafel_00.png", ordner / "tafel_01.png", sponsor}));
  EXPECT_TRUE(mit_tafel.sponsor_gezeigt);
  EXPECT_NE(mit_tafel.graph.find("overlay=5:4:enable='lt(t,0.500)'[mitTafel0]"), std::string::npos)
      << mit_tafel.graph;
  EXPECT_NE(mit_tafel.graph.find("drawtext=fontfile=uhr.ttf:"), std::string::npos);
  // One moment before and one after the change of score, so that both board pictures are drawn
  // once.
  for (const double zeit : {0.2, 0.8}) {
    const auto lauf =
        testhilfe::graph_laufen("color=c=black:s=320x180:d=1:r=10", mit_tafel.graph, mit_tafel.eingaben, ordner, zeit);
    ASSERT_EQ(lauf.code, 0) << lauf.fehler;
  }

  // 1:1 has no picture: this section falls back to the score bar, without the plate.
  const std::vector<szenen::Marker> ausgleich = {tor(10.5, "home"), tor(20.5, "away")};
  // The section starts at 1:0, which has a picture, and reaches 1:1 at 20.5. One missing score is
  // enough to give up the board for the whole section, so it does not change its look halfway.
  const AbschnittFilter leiste = _abschnitt_filter(v, {20, 21}, 1, ausgleich, 0, ordner, "[0:v]");
  EXPECT_TRUE(leiste.eingaben.empty());
  EXPECT_FALSE(leiste.sponsor_gezeigt);
  EXPECT_NE(leiste.graph.find("[bar]"), std::string::npos);
  EXPECT_EQ(leiste.graph.find("vorTitel"), std::string::npos);  // the title only in section 0
  const auto lauf = testhilfe::graph_laufen("color=c=black:s=320x180:d=1:r=10", leiste.graph, {}, ordner);
  EXPECT_EQ(lauf.code, 0) << lauf.fehler;
}

// The key "-" stands for a picture that fits any score. The goal at 10.5 therefore must not split
// the board: there is one input and an overlay without a time condition.
TEST(AbschnittFilter, EinBildFuerJedenStand) {
  const fs::path ordner = testhilfe::neuer_ordner("einbild");
  const fs::path b = testhilfe::ordner() / "strich.png";
  testhilfe::png_machen(b, 120, 40, "blue");
  json request = tafel_request(b, b);
  request["tafel"]["staende"] = {{"-", testhilfe::daten_adresse(b)}};
  const AuftragVorbereitung v =
      _auftrag_vorbereiten(einzel_anfrage_lesen(request), Groesse{320, 180}, ordner, std::nullopt, keine_schriften());
  const AbschnittFilter f = _abschnitt_filter(v, {10, 11}, 0, {tor(10.5, "home")}, 0, ordner, "[0:v]", false);
  EXPECT_EQ(f.eingaben.size(), 1u);
  EXPECT_NE(f.graph.find("[0:v][tafel0]overlay=5:4[mitTafel0]"), std::string::npos) << f.graph;
  // Without a font the clock is left out, while the board itself is still drawn.
  EXPECT_EQ(f.graph.find("fontfile"), std::string::npos);  // no clock font could be found
}

TEST(AbschnittFilter, LeisteMitLogosTitelUndSpurenLaeuftDurchFfmpeg) {
  const fs::path ordner = testhilfe::neuer_ordner("leiste");
  const fs::path rot = testhilfe::ordner() / "l_rot.png", blau = testhilfe::ordner() / "l_blau.png";
  testhilfe::png_machen(rot, 32, 32, "red");
  testhilfe::png_machen(blau, 32, 32, "blue");
  json request = tafel_request(rot, blau);
  // Without a board the score bar is used, and the logos set next appear in it.
  request.erase("tafel");
  request["logos"] = {{"home", testhilfe::daten_adresse(rot)}, {"away", testhilfe::daten_adresse(blau)}};
  // Each track point starts with its time in seconds of the source. The points run from 10.0 to
  // 11.2, past the end of the section at 11, so the track has to be cut to it.
  request["markers"] = json::array(
      {{{"type", "tor"},
        {"time", 10.2},
        {"verfolgungen", json::array({{{"farbe", "#ff0000"},
                                       {"punkte", json::array({json::array({10.0, 0.5, 0.5, 0.1, 0.3}),
                                                               json::array({10.4, 0.55, 0.5, 0.1, 0.3}),
                                                               json::array({10.8, 0.6, 0.5, 0.1, 0.3}),
                                                               json::array({11.2, 0.6, 0.5, 0.1, 0.3})})}}})}}});
  const AuftragVorbereitung v =
      _auftrag_vorbereiten(einzel_anfrage_lesen(request), Groesse{320, 180}, ordner, std::nullopt, system_schriften());
  const AbschnittFilter f = _abschnitt_filter(v, {10, 11}, 0, {tor(10.5, "home")}, 4, ordner, "[0:v]");
  // The home logo comes before the away logo, matching the input numbers in the graph.
  EXPECT_EQ(f.eingaben, (std::vector<fs::path>{ordner / "home.png", ordner / "away.png"}));
  EXPECT_NE(f.graph.find("ass=kreise_000.ass[kreise]"), std::string::npos) << f.graph;
  EXPECT_TRUE(fs::exists(ordner / "kreise_000.ass"));
  EXPECT_NE(f.graph.find("[vorTitel]"), std::string::npos);
  // The same source at the same moment without any overlay, as the picture to compare with. ffmpeg
  // ending without an error would not prove that anything was drawn; an equal size with different
  // content does.
  const auto leer = testhilfe::graph_laufen("color=c=black:s=320x180:d=1:r=10", "[0:v]null[vout]", {}, ordner, 0.5);
  const auto lauf = testhilfe::graph_laufen("color=c=black:s=320x180:d=1:r=10", f.graph, f.eingaben, ordner, 0.5);
  ASSERT_EQ(lauf.code, 0) << lauf.fehler;
  EXPECT_EQ(lauf.bild.size(), leer.bild.size());
  EXPECT_NE(lauf.bild, leer.bild);
}

}  // namespace
}  // namespace fieldreel::render
