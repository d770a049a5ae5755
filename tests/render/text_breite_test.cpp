// The width bound of drawn text against what ffmpeg's drawtext really draws,
// the title shrunk to fit the frame, and the score column that grows with a
// score of many digits: every check looks at frames ffmpeg drew.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>
#include <string>

#include "bild_spalten.hpp"
#include "common/text.hpp"
#include "ffmpeg_hilfe.hpp"
#include "render/anzeigeleiste.hpp"
#include "render/filter_text.hpp"
#include "render/segment_filter.hpp"
#include "render/text_breite.hpp"
#include "render/titel_filter.hpp"
#include "scenes/marker.hpp"

namespace fieldreel::render {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Fonts of fonts-dejavu-core and -extra: the title's faces and the one fontconfig gives ffmpeg for "Sans".
const fs::path DEJAVU = "/usr/share/fonts/truetype/dejavu";
const fs::path TITEL_DATEI = DEJAVU / "DejaVuSansCondensed-Bold.ttf";
const fs::path ZEILE_DATEI = DEJAVU / "DejaVuSans-Bold.ttf";
const fs::path SANS_DATEI = DEJAVU / "DejaVuSans.ttf";

// `anzahl` characters of `muster`, repeated as often as needed.
std::string zeichen(int anzahl, std::string_view muster) {
  std::string text;
  for (std::size_t i = 0; anzahl > 0; --anzahl) {
    const std::size_t laenge = lies_codepunkt(muster, i).laenge;
    text += muster.substr(i, laenge);
    i = (i + laenge) % muster.size();
  }
  return text;
}

struct MessFall {
  const char* warum;
  std::string text;  // as the request gives it
  fs::path schrift;
  int glyphen;       // glyphs drawtext draws
  bool ist_eng = true;  // whether the bound stays close to the ink
};

// The bound is never below the ink drawtext draws, at small and large sizes, and
// not far above it: a loose bound would shrink titles for nothing.
TEST(TextBreite, SchrankeHaeltWasDrawtextZeichnet) {
  const fs::path cwd = testhilfe::neuer_ordner("text_breite_schranke");
  const MessFall faelle[] = {
      {"ein Zeichen", "W", TITEL_DATEI, 1},
      {"Umlaute zählen als ein Zeichen, nicht nach Bytes", "ÄÖÜ äöü ß", TITEL_DATEI, 9},
      {"80 breite Zeichen, die längste Zeile der Seite", zeichen(80, "WM"), TITEL_DATEI, 80},
      {"80 gemischte Zeichen in der Zeilenschrift", zeichen(80, "Kreisliga Süd – Saison 2025/26 "), ZEILE_DATEI, 80},
      {"Zeilenumbruch und Apostroph wie gezeichnet", "Zeile eins\nZeile zwei's", TITEL_DATEI, 23},
      {"Ziffern in der Standardschrift", "1000:999", SANS_DATEI, 8},
      // drawtext drops the byte; the bound counts the missing-glyph box for it.
      {"ungültiges UTF-8 als Ersatzglyphe", "A\xff" "B", SANS_DATEI, 3, false},
  };
  for (const MessFall& fall : faelle) {
    SCOPED_TRACE(fall.warum);
    const std::string zeile = titel_zeile(fall.text);
    const auto breite = text_breite(fall.schrift, zeile);
    ASSERT_TRUE(breite.has_value());
    EXPECT_EQ(breite->zeichen, fall.glyphen);
    fs::copy_file(fall.schrift, cwd / "mess.ttf", fs::copy_options::overwrite_existing);
    for (const int groesse : {12, 40, 146}) {
      SCOPED_TRACE(groesse);
      const int hoehe = 2 * groesse;
      const int breite_px = 2 * static_cast<int>(std::ceil(hoechstens_px(*breite, groesse) / 2)) + 60;
      const testhilfe::GraphLauf lauf = testhilfe::graph_laufen(
          "color=c=black:s=" + std::to_string(breite_px) + "x" + std::to_string(hoehe) + ":d=1:r=1",
          "[0:v]drawtext=fontfile=mess.ttf:text='" + _titel_text(fall.text) + "':fontsize=" + std::to_string(groesse) +
              ":fontcolor=white:x=20:y=" + std::to_string(groesse / 4) + "[vout]",
          {}, cwd);
      ASSERT_EQ(lauf.code, 0) << lauf.fehler;
      const auto [links, rechts] = testhilfe::SpaltenBild{lauf.bild, breite_px}.tinte(0, hoehe, 8);
      ASSERT_GE(links, 0);
      const double gezeichnet = rechts - links + 1;
      EXPECT_LE(gezeichnet, hoechstens_px(*breite, groesse));
      if (fall.ist_eng) {
        EXPECT_LE(breite->em * groesse, gezeichnet * 1.15 + 4);
      }
    }
  }
}

TEST(TextBreite, LeereZeileUndUnlesbareSchrift) {
  const auto leer = text_breite(TITEL_DATEI, "");
  ASSERT_TRUE(leer.has_value());
  EXPECT_EQ(*leer, TextBreite{});
  EXPECT_EQ(hoechstens_px(*leer, 100), 0);

  const fs::path keine = testhilfe::neuer_ordner("text_breite_keine") / "keine.ttf";
  std::ofstream(keine) << "keine Schrift";
  EXPECT_FALSE(text_breite(keine, "Tor").has_value());
  EXPECT_FALSE(text_breite(keine.parent_path() / "fehlt.ttf", "Tor").has_value());
  EXPECT_FALSE(stand_zeichen(keine).has_value());

  // Without a font each character counts as wider than any usual letter.
  EXPECT_EQ(text_breite_geschaetzt("Süd"), (TextBreite{3 * TEXT_EM_GESCHAETZT, 3}));
}

struct TitelFall {
  const char* warum;
  int breite, hoehe;
  std::string oben, unten;
};

// The title's frame at full opacity, with both lines measured in the copied fonts.
testhilfe::GraphLauf titel_bild(const TitelFall& fall, const fs::path& cwd, const std::string& kette) {
  return testhilfe::graph_laufen(
      "color=c=black:s=" + std::to_string(fall.breite) + "x" + std::to_string(fall.hoehe) + ":d=2:r=5",
      "[0:v]" + kette + "[vout]", {}, cwd, 1.0);
}

// No line of a title is cut: everything drawn keeps the frame's outer 5 % free,
// and the shrunk headline still fills most of the 90 % it may take.
TEST(TitelGroesse, JedeZeileBleibtImBild) {
  const fs::path cwd = testhilfe::neuer_ordner("titel_groesse");
  fs::copy_file(TITEL_DATEI, cwd / "titel.ttf");
  fs::copy_file(ZEILE_DATEI, cwd / "zeile.ttf");
  const TitelFall faelle[] = {
      {"60 Zeichen quer, zweite Zeile 80", 1920, 1080, "Kreisliga-Derby: FC Nordstadt gegen SV 1912 Bergheim – Rück",
       zeichen(80, "Saison 2025/26, Spieltag 14 ")},
      {"10 Zeichen hochkant", 1080, 1920, "Stadtpokal", ""},
      {"80 breite Zeichen auf einem kleinen Bild", 320, 180, zeichen(80, "W"), zeichen(80, "M")},
      {"Umlaute hochkant", 1080, 1920, "Überzählig", "Größenänderung"},
  };
  for (const TitelFall& fall : faelle) {
    SCOPED_TRACE(fall.warum);
    Titel titel{fall.oben, fall.unten, {"titel.ttf", "zeile.ttf"}};
    titel.breite_oben = text_breite(cwd / "titel.ttf", titel_oben_zeile(titel.oben));
    if (titel_zeile_hat_text(titel.unten)) {
      titel.breite_unten = text_breite(cwd / "zeile.ttf", titel_zeile(titel.unten));
    }
    const testhilfe::GraphLauf lauf = titel_bild(fall, cwd, titel_filter(titel, 3.0));
    ASSERT_EQ(lauf.code, 0) << lauf.fehler;
    const testhilfe::SpaltenBild bild{lauf.bild, fall.breite};
    const auto [links, rechts] = bild.tinte(0, fall.hoehe, 100);
    ASSERT_GE(links, 0);
    EXPECT_GE(links, fall.breite * 0.05 - 1);
    EXPECT_LE(rechts, fall.breite * 0.95 + 1);
    const auto [kopf_links, kopf_rechts] =
        bild.tinte(static_cast<int>(fall.hoehe * 0.385), static_cast<int>(fall.hoehe * 0.55), 100);
    // Every headline here is too long for the full size; the pixels of rounding
    // per glyph aside, it still fills the width it may take.
    const double kopf_breite = kopf_rechts - kopf_links + 1;
    EXPECT_GE(kopf_breite + hoechstens_px(*titel.breite_oben, 0), fall.breite * 0.9 * 0.8);
  }
}

// A title that fits keeps the size of the overlay's own design exactly.
TEST(TitelGroesse, KurzerTitelBehaeltDieVolleGroesse) {
  const fs::path cwd = testhilfe::neuer_ordner("titel_voll");
  fs::copy_file(TITEL_DATEI, cwd / "titel.ttf");
  fs::copy_file(ZEILE_DATEI, cwd / "zeile.ttf");
  const TitelFall fall{"kurz", 1920, 1080, "Finale", "Kreisliga"};
  Titel titel{fall.oben, fall.unten, {"titel.ttf", "zeile.ttf"}};
  titel.breite_oben = text_breite(cwd / "titel.ttf", titel_oben_zeile(titel.oben));
  titel.breite_unten = text_breite(cwd / "zeile.ttf", titel_zeile(titel.unten));
  const std::string gemessen = titel_filter(titel, 3.0);
  const std::string voll = titel_filter(Titel{fall.oben, fall.unten, {"titel.ttf", "zeile.ttf"}}, 3.0);
  ASSERT_NE(gemessen, voll);
  const testhilfe::GraphLauf a = titel_bild(fall, cwd, gemessen);
  const testhilfe::GraphLauf b = titel_bild(fall, cwd, voll);
  ASSERT_EQ(a.code, 0) << a.fehler;
  ASSERT_EQ(b.code, 0) << b.fehler;
  EXPECT_TRUE(a.bild == b.bild);
}

long long px(const szenen::Bruch& skala, long long wert) {
  return static_cast<long long>((szenen::Bruch(wert) * skala).gerundet());
}

struct SpaltenFall {
  const char* warum;
  szenen::Bruch skala;
  szenen::Spielstand stand;
};

// The usual scores keep the bar as it has always been; a wider score gets a
// column that holds its bound with room on either side.
TEST(StandSpalte, WaechstNurUeberEineZifferHinaus) {
  const auto sans = stand_zeichen(SANS_DATEI);
  ASSERT_TRUE(sans.has_value());
  const SpaltenFall faelle[] = {
      {"0:0 bei 640", szenen::Bruch(1), {0, 0}},
      {"9:9 bei 640", szenen::Bruch(1), {9, 9}},
      {"9:9 bei 1920", szenen::Bruch(3), {9, 9}},
      {"9:9 auf dem kleinsten Bild", szenen::Bruch(256, 640), {9, 9}},
      {"10:9 bei 640", szenen::Bruch(1), {10, 9}},
      {"1000:999 bei 1920", szenen::Bruch(3), {1000, 999}},
      {"1000:999 auf dem kleinsten Bild", szenen::Bruch(256, 640), {1000, 999}},
  };
  for (const StandZeichen& zeichen : {*sans, STAND_ZEICHEN_GESCHAETZT}) {
    for (const SpaltenFall& fall : faelle) {
      SCOPED_TRACE(fall.warum);
      const long long spalte = stand_spalte_px(fall.skala, fall.stand, zeichen);
      if (fall.stand.home <= 9 && fall.stand.away <= 9) {
        EXPECT_EQ(spalte, px(fall.skala, 58));
        continue;
      }
      const double text = hoechstens_px(stand_breite(zeichen, fall.stand.home, fall.stand.away),
                                        static_cast<double>(px(fall.skala, 23)));
      EXPECT_GE(static_cast<double>(spalte), text + 2 * px(fall.skala, 4));
      EXPECT_GE(spalte, px(fall.skala, 58));
    }
  }
  EXPECT_EQ(stand_breite(*sans, 1000, 999).zeichen, 8);
}

// 999:999 from earlier files and one more goal: the score stays inside its
// column, the abbreviations stay in theirs, and dark columns part them.
TEST(StandSpalte, TausendLaeuftNichtInDieNamen) {
  const fs::path cwd = testhilfe::neuer_ordner("stand_tausend");
  SegmentFilterAngaben a;
  a.segment = {0, 2};
  a.ui_scale = szenen::Bruch(1920, 640);
  a.show = Anzeige{false, true, false};
  a.teams = {{"home", "FC Nordstadt"}, {"away", "SV Bergheim"}};
  a.stand_zeichen = stand_zeichen(SANS_DATEI);
  for (const char* team : {"home", "away"}) {
    for (int i = 0; i < 999; ++i) {
      a.tor_markers.push_back(szenen::marker_aus_json(json{{"type", "tor"}, {"team", team}, {"time", -1}}));
    }
  }
  a.tor_markers.push_back(szenen::marker_aus_json(json{{"type", "tor"}, {"team", "home"}, {"time", 1.0}}));
  const testhilfe::GraphLauf lauf =
      testhilfe::graph_laufen("color=c=black:s=1920x1080:d=2:r=5", build_segment_filter(a), {}, cwd, 1.4);
  ASSERT_EQ(lauf.code, 0) << lauf.fehler;

  const LeistenLayout l =
      leisten_layout(a.ui_scale, false, false, a.show, stand_spalte_px(a.ui_scale, {1000, 999}, *a.stand_zeichen));
  ASSERT_TRUE(l.kuerzel_home && l.stand && l.kuerzel_gast);
  EXPECT_EQ(*l.kuerzel_gast - *l.stand, l.stand_breite);
  const int m = static_cast<int>(l.rand), oben = m, unten = m + static_cast<int>(l.hoehe);
  const int stand_links = m + static_cast<int>(*l.stand), stand_rechts = m + static_cast<int>(*l.kuerzel_gast);
  // The score is white, the abbreviations white at 85 %: only the score reaches full white.
  const testhilfe::SpaltenBild bild{lauf.bild, 1920};
  const auto [ziffern_links, ziffern_rechts] = bild.tinte(oben, unten, 245);
  ASSERT_GE(ziffern_links, 0);
  EXPECT_GT(ziffern_links, stand_links);
  EXPECT_LT(ziffern_rechts, stand_rechts);
  for (const int grenze : {stand_links, stand_rechts}) {
    SCOPED_TRACE(grenze);
    EXPECT_EQ(bild.tinte(oben, unten, 40, grenze - 3, grenze + 3).first, -1);
  }
  const int kuerzel_px = static_cast<int>(px(a.ui_scale, 44));
  EXPECT_GE(bild.tinte(oben, unten, 100, stand_links - kuerzel_px, stand_links).first, 0);
  EXPECT_GE(bild.tinte(oben, unten, 100, stand_rechts, stand_rechts + kuerzel_px).first, 0);
}

}  // namespace
}  // namespace fieldreel::render
