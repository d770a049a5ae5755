/*
 * Checks how text and file names are escaped for ffmpeg filter graphs, first by comparing strings,
 * then by drawing with the real ffmpeg. The string cases fix the exact backslashes. The drawing
 * cases need no knowledge of them: the escaped text and the same bytes read from a file must give
 * identical RGB24 frames. Those runs share one source and one set of drawing options, so a
 * difference can only come from the text.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "ffmpeg_hilfe.hpp"
#include "render/filter_text.hpp"

namespace fieldreel::render {
namespace {

TEST(EscapeDrawtext, SchreibtJedesSonderzeichenFuerBeideParser) {
  const std::vector<std::pair<std::string, std::string>> faelle = {
      {"FCN", "FCN"},
      {"a:b", "a\\:b"},
      {"100%", "100\\\\%"},
      {"D'Alembert", "D'\\\\\\''Alembert"},
      {"a\\b", "a\\\\\\\\b"},
      {"a,b;c[d]", "a,b;c[d]"},
      {"Zeile\nzwei", "Zeile zwei"},
      {" Rand ", "\\ Rand\\ "},
      {"Ümläut", "Ümläut"},
  };
  for (const auto& [text, erwartet] : faelle) EXPECT_EQ(_escape_drawtext(text), erwartet) << text;
}

TEST(TitelText, ApostrophTypografischUndGetrimmt) {
  // The apostrophe turns into U+2019, so it needs no escaping at all.
  EXPECT_EQ(_titel_text("  Tor's Party  "), "Tor\xE2\x80\x99s Party");
  EXPECT_EQ(_titel_text("100% Einsatz"), "100\\\\% Einsatz");
  EXPECT_FALSE(titel_zeile_hat_text("   "));
  EXPECT_TRUE(titel_zeile_hat_text(" x "));
}

TEST(FilterWert, DateinamenBleibenEinWert) {
  EXPECT_EQ(filter_wert("uhr.ttf"), "uhr.ttf");
  // Without quotes around the value, the graph parser takes one backslash and the option parser
  // the next, so a colon needs two. Comma, brackets and semicolon matter to the graph parser alone
  // and get one.
  EXPECT_EQ(filter_wert("a:b.ttf"), "a\\\\:b.ttf");
  EXPECT_EQ(filter_wert("it's,[x];.ass"), "it\\\\\\'s\\,\\[x\\]\\;.ass");
}

TEST(Dezimal, OhneGebietsschemaUndOhneNegativeNull) {
  // Rounding gives zero here, and the minus sign must go with it.
  EXPECT_EQ(dezimal(-0.0001, 3), "0.000");
  EXPECT_EQ(dezimal(12.3456, 3), "12.346");
  EXPECT_EQ(dezimal(-2.5, 2), "-2.50");
}

// What a text option draws must be exactly what drawtext draws for the same
// characters read unexpanded from a file; and it must draw something.
TEST(EscapeDrawtextMitFfmpeg, ZeichnetGenauDenText) {
  const std::filesystem::path ordner = testhilfe::neuer_ordner("escape");
  const std::string quelle = "color=c=black:s=320x180:d=1:r=5";
  const std::string leer = testhilfe::graph_laufen(quelle, "[0:v]null[vout]", {}, ordner).bild;
  // An empty baseline would let the "draws something" check below pass for a failed run.
  ASSERT_FALSE(leer.empty());
  const std::vector<std::string> texte = {"D'Alembert",  "100% Einsatz", "a:b,c;d[e]",     "C:\\Pfad\\",
                                          "Ümläut ß",    "%{pts} %%",    "'\\'':",          " Rand ",
                                          "x\\:y\\%z"};
  for (const std::string& text : texte) {
    {
      // The inner block closes the stream, so the bytes are in the file before ffmpeg opens it.
      std::ofstream datei(ordner / "roh.txt", std::ios::binary | std::ios::trunc);
      datei << text;
    }
    const std::string optionen = ":x=4:y=60:fontsize=20:fontcolor=white[vout]";
    const auto mit_text = testhilfe::graph_laufen(quelle, "[0:v]drawtext=text='" + _escape_drawtext(text) + "'" +
                                                              optionen, {}, ordner);
    ASSERT_EQ(mit_text.code, 0) << text << "\n" << mit_text.fehler;
    const auto aus_datei =
        testhilfe::graph_laufen(quelle, "[0:v]drawtext=textfile=roh.txt:expansion=none" + optionen, {}, ordner);
    ASSERT_EQ(aus_datei.code, 0) << aus_datei.fehler;
    EXPECT_EQ(mit_text.bild, aus_datei.bild) << text;
    // Two frames without any text would also be equal, hence the comparison with the blank one.
    EXPECT_NE(mit_text.bild, leer) << text;
  }
}

TEST(EscapeDrawtextMitFfmpeg, TitelMitApostrophUndProzentLaeuft) {
  const std::filesystem::path ordner = testhilfe::neuer_ordner("titeltext");
  const auto lauf = testhilfe::graph_laufen(
      "color=c=black:s=320x180:d=1:r=5",
      "[0:v]drawtext=text='" + _titel_text("  D'Alembert: 100% Einsatz; [gegen] \\ Süd ") +
          "':fontsize=h*0.135:fontcolor=white:x=(w-tw)/2:y=h*0.385[vout]",
      {}, ordner);
  EXPECT_EQ(lauf.code, 0) << lauf.fehler;
}

}  // namespace
}  // namespace fieldreel::render
