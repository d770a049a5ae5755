// The pure parts of the export with credits: the default credit lines, the
// check of given lines, the card's graph and command, the join list and the
// H.264 parameter sets read from an Annex B stream.

#include <gtest/gtest.h>

#include <algorithm>

#include "ffmpeg/render_fehler.hpp"
#include "render/abspann.hpp"

namespace fieldreel::render {
namespace {

using nlohmann::json;

// Expected as the last line wherever the music has a licence, even with a suppressed credit; own
// music goes without it.
const std::string ZEILE3 = "Für dieses Video gekürzt, abgemischt und mit den Szenen synchronisiert.";

// A complete credit as the base of the cases; each one changes single fields of it through mit(),
// so a failing case points to the field that differs.
json sunrise() {
  return json{{"titel", "Sunrise"},          {"kuenstler", "Band"},
              {"quelle_name", "Archiv"},     {"lizenz", "cc-by-4.0"},
              {"lizenz_kurz", "CC BY 4.0"},  {"lizenz_url", "https://creativecommons.org/licenses/by/4.0/"},
              {"credit_text", "Sunrise von Band"}, {"nennung_unterdrueckt", false}};
}

// Takes the credit by value, so the update works on a copy and the caller's base stays as it was.
// Keys in aenderung replace those of the same name, the others are kept.
json mit(json credit, const json& aenderung) {
  credit.update(aenderung);
  return credit;
}

// The lines are built from the single fields, not from credit_text. An absent part has to take its
// punctuation with it: without a source name the brackets go, without a title own music gives an
// empty list instead of a bare "Musik:".
TEST(AbspannZeilen, StandardzeilenJeNennung) {
  struct Fall {
    const char* grund;
    json credit;
    std::vector<std::string> zeilen;
  };
  // The licence address as it is shown: the scheme is cut off, the slash at the end stays.
  const std::string adresse = "creativecommons.org/licenses/by/4.0/";
  const std::vector<Fall> faelle{
      {"full credit", sunrise(), {"Musik: „Sunrise“ – Band (Archiv)", "CC BY 4.0 · " + adresse, ZEILE3}},
      {"no source name: no empty brackets", mit(sunrise(), {{"quelle_name", ""}}),
       {"Musik: „Sunrise“ – Band", "CC BY 4.0 · " + adresse, ZEILE3}},
      {"CC0 needs no address", mit(sunrise(), {{"lizenz_kurz", "CC0 1.0"}}),
       {"Musik: „Sunrise“ – Band (Archiv)", "CC0 1.0", ZEILE3}},
      {"scheme in capitals is removed too", mit(sunrise(), {{"lizenz_url", "HTTP://x.org/l"}}),
       {"Musik: „Sunrise“ – Band (Archiv)", "CC BY 4.0 · x.org/l", ZEILE3}},
      {"suppressed credit", mit(sunrise(), {{"nennung_unterdrueckt", true}}),
       {"Musik lizenziert unter CC BY 4.0 · " + adresse, ZEILE3}},
      {"a line break inside a field is made single-line", mit(sunrise(), {{"titel", "Sun\nrise"}}),
       {"Musik: „Sun rise“ – Band (Archiv)", "CC BY 4.0 · " + adresse, ZEILE3}},
      {"own music", json{{"quelle", "eigen"}, {"titel", "Mein Lied"}}, {"Musik: Mein Lied"}},
      {"own music without title", json{{"quelle", "eigen"}, {"titel", nullptr}}, {}},
  };
  for (const Fall& fall : faelle) EXPECT_EQ(abspann_zeilen(fall.credit), fall.zeilen) << fall.grund;
}

// Given lines come from outside, so the JSON type, the number of lines, their length and their
// characters are all checked. An empty list is valid; a refusal is an empty optional.
TEST(AbspannZeilen, GegebeneZeilenFeindlich) {
  struct Fall {
    const char* grund;
    json zeilen;
    bool gueltig;
  };
  // The brackets matter here: json{"a"} is a list with one text, json("a") is the text itself, and
  // json{{"a", "b"}} becomes an object with the key a.
  const std::vector<Fall> faelle{
      {"three lines", json{"a", "b", "c"}, true},
      {"200 characters with umlauts", json{std::string(100, 'x') + std::string(50, 'x') + [] {
                                             std::string u;
                                             // Each of these umlauts takes two bytes in UTF-8, so
                                             // the line has 150 + 50 = 200 characters but 250
                                             // bytes. It passes only if the limit counts
                                             // characters.
                                             for (int i = 0; i < 50; ++i) u += "ä";
                                             return u;
                                           }()},
       true},
      {"none", json::array(), true},
      {"four lines", json{"a", "b", "c", "d"}, false},
      {"201 characters", json{std::string(201, 'x')}, false},
      {"a newline", json{"a\nb"}, false},
      {"DEL", json{"a\x7f"}, false},
      {"U+0085", json{"a\xC2\x85"}, false},
      {"U+2028", json{"a\xE2\x80\xA8"}, false},
      {"not valid UTF-8", json{std::string("a\xff")}, false},
      {"a number", json{1}, false},
      {"a text instead of a list", json("a"), false},
      {"an object", json{{"a", "b"}}, false},
  };
  for (const Fall& fall : faelle) EXPECT_EQ(abspann_zeilen_pruefen(fall.zeilen).has_value(), fall.gueltig) << fall.grund;
}

// Given lines go before the default ones, except that own music takes just a single line. What
// cannot give a card is refused with a RenderFehler whose code tells a missing credit from a bad
// line.
TEST(KartenZeilen, WelcheZeilenUndWelcheAblehnung) {
  const json eigen{{"quelle", "eigen"}, {"titel", "Lied"}};
  EXPECT_EQ(karten_zeilen(eigen, std::nullopt), std::vector<std::string>{"Musik: Lied"});
  EXPECT_EQ(karten_zeilen(eigen, std::vector<std::string>{"Eigene"}), std::vector<std::string>{"Eigene"});
  // Two lines for own music are not an error: they are dropped and the title line comes back.
  EXPECT_EQ(karten_zeilen(eigen, std::vector<std::string>{"a", "b"}), std::vector<std::string>{"Musik: Lied"});
  // Blank lines are left out after the count, so three given lines with one blank give a card of
  // two.
  EXPECT_EQ(karten_zeilen(sunrise(), std::vector<std::string>{"x", " ", "y"}), (std::vector<std::string>{"x", "y"}));

  struct Fall {
    const char* grund;
    json credit;
    std::optional<std::vector<std::string>> zeilen;
    std::string code, text;
  };
  // A credit text of spaces counts as missing, and an empty object is treated as licensed music
  // without a credit, not as own music. The last two cases have a valid credit, so only the given
  // lines can be the reason for the refusal.
  const std::vector<Fall> faelle{
      {"own music without title", json{{"quelle", "eigen"}}, std::nullopt, "ohne_musik",
       "Eigene Musik ohne Titel - kein Abspann"},
      {"blank credit text", mit(sunrise(), {{"credit_text", "  "}}), std::nullopt, "musik_nennung",
       "Export ohne Musik-Nennung"},
      {"no credit at all", json::object(), std::nullopt, "musik_nennung", "Export ohne Musik-Nennung"},
      {"four lines", sunrise(), std::vector<std::string>{"a", "b", "c", "d"}, "render_fehler", "Hoechstens drei Zeilen."},
      {"a control character", sunrise(), std::vector<std::string>{"a\x01"}, "render_fehler", "Ungueltige Zeile."},
  };
  for (const Fall& fall : faelle) {
    try {
      karten_zeilen(fall.credit, fall.zeilen);
      // Reached only when nothing was thrown; without it a missing refusal would pass unnoticed.
      ADD_FAILURE() << fall.grund;
    } catch (const ffmpeg::RenderFehler& fehler) {
      EXPECT_EQ(fehler.code, fall.code) << fall.grund;
      EXPECT_EQ(fehler.text, fall.text) << fall.grund;
    }
  }
  // A suppressed credit needs no credit text.
  EXPECT_EQ(karten_zeilen(mit(sunrise(), {{"credit_text", ""}, {"nennung_unterdrueckt", true}}), std::nullopt).size(), 2u);
}

// The font size is the smaller of 4.5 % of the height and what lets the longest line fit into 92 %
// of the width, at 0.55 of the size per character, rounded down. The card lasts four seconds,
// rounded to whole frames.
TEST(Abspann, SchriftgroesseUndBildzahl) {
  EXPECT_EQ(abspann_schriftgroesse(1920, 1080, std::string(60, 'x')), 48);  // min(48.6, 53.5)
  EXPECT_EQ(abspann_schriftgroesse(1920, 1080, std::string(80, 'x')), 40);  // 1766.4 / 80 / 0.55 = 40.1
  // An empty line must not lead to a division by zero; the height alone decides.
  EXPECT_EQ(abspann_schriftgroesse(1920, 1080, ""), 48);
  // The width would allow only 294.4 / 200 / 0.55 = 2.7, so the lower limit of 8 applies.
  EXPECT_EQ(abspann_schriftgroesse(320, 180, std::string(200, 'x')), 8);
  EXPECT_EQ(abspann_bilder(szenen::Bruch(25)), 100);
  EXPECT_EQ(abspann_bilder(szenen::Bruch(30000, 1001)), 120);  // 119.88
  // Four seconds at a tenth of a frame per second are 0.4 frames, which would round to none; a
  // card has at least one.
  EXPECT_EQ(abspann_bilder(szenen::Bruch(1, 10)), 1);
}

TEST(Abspann, GraphUndBefehl) {
  KartenAngaben a;
  a.breite = 1920;
  a.hoehe = 1080;
  a.fps = szenen::Bruch(30000, 1001);
  a.mit_ton = true;
  a.farbe.range = "tv";
  a.farbe.space = "bt470bg";
  a.sar = "1:1";
  a.schrift = "zeile.ttf";
  a.zeilen = {"eins", "zwei"};
  // The probed values are translated for the filters: bt470bg becomes bt470 and 1:1 becomes 1/1.
  // The text is read from files with expansion off, so no character of a credit line can act as
  // filter syntax.
  EXPECT_EQ(abspann_graph(a),
            "[0:v]scale=1920:1080:out_color_matrix=bt470:out_range=tv,setsar=1/1,"
            "drawbox=y=ih*0.30:h=ih*0.40:w=iw:color=black@0.72:t=fill,"
            "drawtext=fontfile=zeile.ttf:expansion=none:textfile=zeile1.txt:fontsize=48:fontcolor=white:"
            "x=(w-tw)/2:y=h*0.45-th/2,"
            "drawtext=fontfile=zeile.ttf:expansion=none:textfile=zeile2.txt:fontsize=48:fontcolor=white:"
            "x=(w-tw)/2:y=h*0.55-th/2,"
            "format=yuv420p,trim=end_frame=120[v]");

  const auto befehl = abspann_befehl("/usr/bin/ffmpeg", a, "/t/letztes.png", "/t/abspann.mp4");
  // The picture ends in the graph; -frames:v would cut the card's sound short.
  EXPECT_EQ(std::find(befehl.begin(), befehl.end(), "-frames:v"), befehl.end());
  // The length follows from the whole frames, not from the nominal four seconds: 120 * 1001 /
  // 30000 = 4.004.
  const auto t = std::find(befehl.begin(), befehl.end(), "-t");
  ASSERT_NE(t, befehl.end());
  EXPECT_EQ(*(t + 1), "4.004000");
  const auto range = std::find(befehl.begin(), befehl.end(), "-color_range");
  ASSERT_NE(range, befehl.end());
  EXPECT_EQ(*(range + 1), "tv");
  EXPECT_EQ(std::find(befehl.begin(), befehl.end(), "-color_trc"), befehl.end());  // not probed: not set

  // The same card with everything optional taken away: each unknown value must drop its option
  // from the graph, or fall back to setsar=0, instead of leaving an empty one.
  KartenAngaben stumm = a;
  stumm.mit_ton = false;
  stumm.farbe = {};
  stumm.sar.reset();
  stumm.schrift.reset();
  stumm.zeilen = {"a", "b", "c"};
  const std::string graph = abspann_graph(stumm);
  EXPECT_NE(graph.find("[0:v]scale=1920:1080,setsar=0,"), std::string::npos) << graph;
  EXPECT_NE(graph.find("drawtext=expansion=none:textfile=zeile3.txt"), std::string::npos) << graph;
  EXPECT_NE(graph.find("y=h*0.60-th/2"), std::string::npos) << graph;
  const auto ohne_ton = abspann_befehl("/usr/bin/ffmpeg", stumm, "/t/letztes.png", "/t/abspann.mp4");
  EXPECT_EQ(std::find(ohne_ton.begin(), ohne_ton.end(), "anullsrc=r=48000:cl=stereo"), ohne_ton.end());
}

TEST(Abspann, ListeMitApostrophUndSteuerzeichen) {
  // Inside single quotes an apostrophe cannot be escaped, so the quote is closed, an escaped
  // apostrophe set and the quote opened again.
  EXPECT_EQ(export_liste_text("/h/It's.mp4", "/w/abspann.mp4"),
            "ffconcat version 1.0\nfile '/h/It'\\''s.mp4'\nfile '/w/abspann.mp4'\n");
  EXPECT_TRUE(passt_in_liste("/h/It's ä.mp4"));
  // A line break in a path would end its line in the list and let the rest be read as an entry of
  // its own.
  EXPECT_FALSE(passt_in_liste("/h/a\nfile '/etc/passwd'.mp4"));
  EXPECT_FALSE(passt_in_liste("/h/a\rb.mp4"));
  EXPECT_FALSE(passt_in_liste("/h/a\x7f.mp4"));
}

TEST(Abspann, ParametersaetzeAusAnnexB) {
  using namespace std::string_literals;
  // The s suffix keeps the zero bytes; as a plain C string the text would end at the first one.
  const std::string sps = "\x67\x64\x00\x1f\xac"s;
  const std::string pps = "\x68\xee\x3c\xb0"s;
  const std::string sei = "\x06\x05\x10"s;
  const std::string idr = "\x65\x88\x84\x00"s;
  // Start codes of four and of three bytes are mixed on purpose. The extra zero of the long one
  // after pps belongs to the start code and must not end up in pps.
  const std::string strom = "\x00\x00\x00\x01"s + sei + "\x00\x00\x00\x01"s + sps + "\x00\x00\x01"s + pps +
                            "\x00\x00\x00\x01"s + idr;
  // Parameter sets come back in stream order and without start codes; the other units are skipped.
  EXPECT_EQ(h264_parameter_aus_annexb(strom), (std::vector<std::string>{sps, pps}));
  EXPECT_EQ(h264_parameter_aus_annexb(""), std::nullopt);
  // A readable stream without parameter sets gives an empty list, unlike the empty stream above,
  // which gives no value at all.
  EXPECT_EQ(h264_parameter_aus_annexb("\x00\x00\x01"s + idr), std::vector<std::string>{});
}

}  // namespace
}  // namespace fieldreel::render
