// Reading the music marker and the credit lines from a video's metadata: the
// ffmetadata parser on captured text, and the real ffmpeg on small clips.

#include <gtest/gtest.h>

#include "ffmpeg/ffmpeg_lauf.hpp"
#include "ffmpeg_hilfe.hpp"
#include "render/musik_metadaten.hpp"
#include "render_medien.hpp"

namespace fieldreel::render {
namespace {

namespace fs = std::filesystem;

// Written in lower case, because the readers are expected to return ids in upper case converted to
// this form.
const std::string UUID = "3b9e2f7a-1c2d-4e5f-8a9b-0c1d2e3f4a5b";

// Puts both values in unescaped, so a case has to supply its own backslashes. The encoder line
// after the comment shows whether a value wrongly runs on into the next key.
std::string metadaten(const std::string& description, const std::string& comment) {
  return ";FFMETADATA1\nmajor_brand=isom\ndescription=" + description + "\ncomment=" + comment + "\nencoder=Lavf59\n";
}

// Runs of blanks, control characters and Unicode spaces become one space, and the ends are
// trimmed. The limit counts characters and not bytes: "äöü" cut to 2 keeps "äö", which is four
// bytes.
TEST(Einzeilig, Regeln) {
  struct Fall {
    std::string text;
    std::size_t max;
    std::string erwartet;
  };
  // Some literals are split before the "b" because it would otherwise be read as another hex digit
  // of the escape. In "ab   cd" with limit 3 the blanks shrink first, the cut leaves "ab " and the
  // space at its end goes too, which gives "ab".
  const std::vector<Fall> faelle{
      {"  a \t b\r\nc  ", 100, "a b c"},
      {"a\x01\x7f" "b", 100, "a b"},
      {"a\xC2\x85\xC2\xA0\xE2\x80\xA8\xE2\x80\xA9" "b", 100, "a b"},  // U+0085, U+00A0, U+2028, U+2029
      {"\xE3\x80\x80Köln\xE2\x80\x83", 100, "Köln"},                 // U+3000, U+2003
      {std::string(300, 'x'), 200, std::string(200, 'x')},
      {"äöü", 2, "äö"},
      {"ab   cd", 3, "ab"},
      {"", 10, ""},
  };
  for (const auto& fall : faelle) EXPECT_EQ(einzeilig(fall.text, fall.max), fall.erwartet) << fall.text;
}

// This reader is strict: it accepts a well-formed UUID in either case, or exactly "eigen" in lower
// case. Trailing blanks and a carriage return are tolerated, a space after the colon is not.
TEST(TrackAusFfmetadata, Tabelle) {
  struct Fall {
    std::string text;
    std::optional<std::string> id;
  };
  // The id with the misplaced dash still has 36 characters, so checking the length and the
  // character set would not be enough. With two descriptions, the broken first one does not hide
  // the valid second one.
  const std::vector<Fall> faelle{
      {metadaten("fieldreel-musik:" + UUID, "x"), UUID},
      {metadaten("fieldreel-musik:3B9E2F7A-1C2D-4E5F-8A9B-0C1D2E3F4A5B  ", "x"), UUID},
      {metadaten("fieldreel-musik:eigen", "x"), "eigen"},
      {metadaten("fieldreel-musik:eigen\r", "x"), "eigen"},
      {metadaten("fieldreel-musik:EIGEN", "x"), std::nullopt},
      {metadaten("fieldreel-musik:" + UUID + "x", "x"), std::nullopt},
      {metadaten("fieldreel-musik:3b9e2f7a1c2d-4e5f-8a9b-0c1d2e3f4a5b-", "x"), std::nullopt},
      {metadaten("fieldreel-musik: " + UUID, "x"), std::nullopt},
      {metadaten("andere", "fieldreel-musik:eigen"), std::nullopt},
      {"description=fieldreel-musik:kaputt\ndescription=fieldreel-musik:eigen\n", "eigen"},
      {"", std::nullopt},
  };
  for (const auto& fall : faelle) EXPECT_EQ(track_aus_ffmetadata(fall.text), fall.id) << fall.text;
}

// This reader is looser about the id than track_aus_ffmetadata: the id with the misplaced dash,
// refused there, is returned here. It also needs a comment key: without one there is no id, while
// an empty comment gives the id and no lines.
TEST(NennungAusFfmetadata, Zeilen) {
  struct Fall {
    const char* name;
    std::string text;
    std::optional<std::string> id;
    std::vector<std::string> zeilen;
  };
  const std::string lang(300, 'L');
  // A backslash before the line break continues the value on the next line. Of five lines the
  // first and the last stay and the middle ones are joined with spaces, which makes three. An
  // escaped backslash at the end of a line is a plain character, so the value ends there.
  const std::vector<Fall> faelle{
      {"eine Zeile", metadaten("fieldreel-musik:" + UUID, "Musik: Lied von X"), UUID, {"Musik: Lied von X"}},
      {"zwei Zeilen", metadaten("fieldreel-musik:" + UUID, "Musik: Lied\\\nGeändert: gekürzt"), UUID,
       {"Musik: Lied", "Geändert: gekürzt"}},
      {"fuenf Zeilen werden drei", metadaten("fieldreel-musik:" + UUID, "eins\\\nzwei\\\ndrei\\\nvier\\\nfünf"), UUID,
       {"eins", "zwei drei vier", "fünf"}},
      {"300 Zeichen werden 200", metadaten("fieldreel-musik:" + UUID, lang), UUID, {std::string(200, 'L')}},
      {"eigene Musik nur erste Zeile", metadaten("fieldreel-musik:eigen", "Mein Lied\\\nzweite"), "eigen", {"Mein Lied"}},
      {"leere Zeilen fallen weg", metadaten("fieldreel-musik:" + UUID, "\\\n  \\\nA\\\n\\\nB"), UUID, {"A", "B"}},
      {"Escapes", metadaten("fieldreel-musik:" + UUID, "a\\=b\\;c\\#d\\\\e"), UUID, {"a=b;c#d\\e"}},
      {"maskierter Backslash am Ende setzt nicht fort", metadaten("fieldreel-musik:" + UUID, "Pfad\\\\") + "weiter=1\n", UUID,
       {"Pfad\\"}},
      {"Grossbuchstaben-Id", metadaten("fieldreel-musik:3B9E2F7A-1C2D-4E5F-8A9B-0C1D2E3F4A5B", "X"), UUID, {"X"}},
      {"lockere Id", metadaten("fieldreel-musik:3b9e2f7a1c2d-4e5f-8a9b-0c1d2e3f4a5b-", "X"),
       "3b9e2f7a1c2d-4e5f-8a9b-0c1d2e3f4a5b-", {"X"}},
      {"ohne Kommentar", ";FFMETADATA1\ndescription=fieldreel-musik:eigen\n", std::nullopt, {}},
      {"ohne Id", metadaten("anders", "Musik"), std::nullopt, {}},
      {"leerer Kommentar", metadaten("fieldreel-musik:" + UUID, ""), UUID, {}},
  };
  // The cases are reported by name, since their texts run over several lines.
  for (const auto& fall : faelle) {
    const MusikNennung nennung = nennung_aus_ffmetadata(fall.text);
    EXPECT_EQ(nennung.track_id, fall.id) << fall.name;
    EXPECT_EQ(nennung.zeilen, fall.zeilen) << fall.name;
  }
}

// Runs the readers on files that ffmpeg has really written, so the escaping comes from ffmpeg and
// not from a hand-made text.
class MetadatenAusDatei : public ::testing::Test {
 protected:
  void SetUp() override {
    // The given path does not exist, so these tests depend on find_ffmpeg finding the program
    // elsewhere.
    ffmpeg_ = ffmpeg::find_ffmpeg("/nicht/vorhanden");
    ordner_ = testhilfe::neuer_ordner(std::string("meta_") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
  }
  // Each entry has the form key=value and gets its own -metadata option. The options stand before
  // the target path so that they apply to the output. The clip has no sound.
  fs::path clip(const std::string& name, const std::vector<std::string>& metadaten) {
    std::vector<std::string> argumente{"-f", "lavfi", "-i", "testsrc2=s=64x48:d=0.2:r=10", "-c:v", "libx264"};
    for (const auto& eintrag : metadaten) {
      argumente.push_back("-metadata");
      argumente.push_back(eintrag);
    }
    const fs::path ziel = ordner_ / name;
    argumente.push_back(ffmpeg::ffmpeg_pfad(ziel));
    testhilfe::medien_erzeugen(argumente);
    return ziel;
  }
  fs::path ffmpeg_;
  fs::path ordner_;
};

TEST_F(MetadatenAusDatei, MitUndOhneKennung) {
  // The comment contains '=', ';', '#' and line breaks, the characters that ffmetadata escapes.
  // They have to come back unchanged, apart from the line breaks that vanish when five lines
  // become three.
  const auto mit = clip("mit.mp4", {"description=fieldreel-musik:" + UUID,
                                    "comment=Musik: „Sonne“ von Ä=B\nGeändert: gekürzt; # neu\nLizenz: CC BY 4.0\nvier\nfünf"});
  EXPECT_EQ(musik_track_aus_datei(ffmpeg_, mit), UUID);
  const MusikNennung nennung = musik_nennung_aus_datei(ffmpeg_, mit);
  EXPECT_EQ(nennung.track_id, UUID);
  EXPECT_EQ(nennung.zeilen, (std::vector<std::string>{"Musik: „Sonne“ von Ä=B", "Geändert: gekürzt; # neu Lizenz: CC BY 4.0 vier", "fünf"}));

  const auto eigen = clip("eigen.mp4", {"description=fieldreel-musik:eigen", "comment=Mein Lied\nzweite Zeile"});
  EXPECT_EQ(musik_track_aus_datei(ffmpeg_, eigen), "eigen");
  EXPECT_EQ(musik_nennung_aus_datei(ffmpeg_, eigen).zeilen, std::vector<std::string>{"Mein Lied"});

  // A comment without the marker in the description is an ordinary comment, so its text must not
  // appear as a credit line.
  const auto ohne = clip("ohne.mp4", {"comment=Musik: X"});
  EXPECT_EQ(musik_track_aus_datei(ffmpeg_, ohne), std::nullopt);
  const MusikNennung leer = musik_nennung_aus_datei(ffmpeg_, ohne);
  EXPECT_EQ(leer.track_id, std::nullopt);
  EXPECT_TRUE(leer.zeilen.empty());
}

// A missing video and a missing program both give an empty result instead of an exception.
TEST_F(MetadatenAusDatei, FehlerGebenNichts) {
  EXPECT_EQ(musik_track_aus_datei(ffmpeg_, ordner_ / "fehlt.mp4"), std::nullopt);
  EXPECT_TRUE(musik_nennung_aus_datei(ffmpeg_, ordner_ / "fehlt.mp4").zeilen.empty());
  // This clip is valid and marked, so an empty result below can be put down to the missing
  // program.
  const auto mit = clip("mit.mp4", {"description=fieldreel-musik:eigen", "comment=X"});
  EXPECT_EQ(musik_track_aus_datei(ordner_ / "kein_ffmpeg", mit), std::nullopt);
  EXPECT_FALSE(musik_nennung_aus_datei(ordner_ / "kein_ffmpeg", mit).track_id.has_value());
}

}  // namespace
}  // namespace fieldreel::render
