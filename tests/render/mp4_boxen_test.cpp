// The quick music-marker test: real MP4 files made by ffmpeg (with and without
// the marker, with "moov" before and after the media data) and hand-made box
// structures whose sizes lie.

#include <gtest/gtest.h>

#include <fstream>

#include "ffmpeg/ffmpeg_lauf.hpp"
#include "ffmpeg_hilfe.hpp"
#include "render/mp4_boxen.hpp"
#include "render_medien.hpp"

namespace fieldreel::render {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

// A 0.2 s MP4 with a test picture and tone, and the given extra arguments.
fs::path clip(const fs::path& ziel, const std::vector<std::string>& zusatz) {
  // The first input is the picture and the second the tone, each 0.2 s long, so at 10 frames per
  // second the clip has two frames.
  std::vector<std::string> argumente{"-f", "lavfi", "-i",      "testsrc2=s=64x48:d=0.2:r=10",
                                     "-f", "lavfi", "-i",      "sine=d=0.2",
                                     "-c:v", "libx264", "-c:a", "aac"};
  // The additions stand after both inputs and before the target, so ffmpeg applies them to the
  // output file. The target has to stay the last argument.
  argumente.insert(argumente.end(), zusatz.begin(), zusatz.end());
  argumente.push_back(ffmpeg::ffmpeg_pfad(ziel));
  testhilfe::medien_erzeugen(argumente);
  return ziel;
}

// Builds a well-formed box: a 4-byte big-endian size, the type, then the content. The size counts
// its own 8 header bytes, so box("free", "") has size 8. The type has to be four characters long,
// because the 8 is added whatever its length.
std::string box(std::string_view typ, const std::string& rumpf) {
  const std::uint32_t groesse = static_cast<std::uint32_t>(8 + rumpf.size());
  // Each cast keeps the lowest byte of the shifted value, so a size of 300 (0x12C) becomes the
  // bytes 00 00 01 2C.
  std::string kopf{static_cast<char>(groesse >> 24), static_cast<char>(groesse >> 16), static_cast<char>(groesse >> 8),
                   static_cast<char>(groesse)};
  return kopf + std::string(typ) + rumpf;
}

// A header with an explicit 32-bit size field (which may lie).
std::string kopf32(std::uint32_t groesse, std::string_view typ) {
  return std::string{static_cast<char>(groesse >> 24), static_cast<char>(groesse >> 16), static_cast<char>(groesse >> 8),
                     static_cast<char>(groesse)} +
         std::string(typ);
}

// A 32-bit size of 1 announces that the real size follows the type as 64 bits, which makes the
// header 16 bytes long. The size is written as given, so an honest caller has to count those 16
// bytes itself.
std::string kopf64(std::uint64_t groesse, std::string_view typ) {
  std::string text = kopf32(1, typ);
  // The highest byte goes first: i = 7 shifts by 56 bits, i = 0 by none.
  for (int i = 7; i >= 0; --i) text += static_cast<char>(groesse >> (8 * i));
  return text;
}

// Writes the bytes unchanged and replaces an earlier file of the same name. The stream closes on
// return, so callers can resize the file or append to it straight away.
fs::path datei(const fs::path& pfad, const std::string& inhalt) {
  std::ofstream aus(pfad, std::ios::binary);
  aus << inhalt;
  EXPECT_TRUE(aus.good());
  return pfad;
}

// The s suffix keeps the zero bytes in the text; a plain literal would end at the first one. With
// 16 bytes of content the whole box is 24 bytes long.
const std::string FTYP = box("ftyp", "isom\0\0\2\0isomiso2"s);
// The two moov boxes differ in one character, ':' against ';', so a search that accepts a near
// match fails the cases built with MOOV_OHNE.
const std::string MOOV_MIT = box("moov", box("udta", "....fieldreel-musik:eigen...."));
const std::string MOOV_OHNE = box("moov", box("udta", "....fieldreel-musik;eigen...."));

// Gives each test a folder named after it, so that the tests do not meet each other's files.
class Mp4Boxen : public ::testing::Test {
 protected:
  void SetUp() override {
    ordner_ = testhilfe::neuer_ordner(std::string("mp4_") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
  }
  fs::path ordner_;
};

TEST_F(Mp4Boxen, EchteDateienVonFfmpeg) {
  // With +faststart ffmpeg moves moov ahead of the media data; without it, as in mit_hinten, moov
  // is written last.
  const auto mit_vorne = clip(ordner_ / "mit_vorne.mp4", {"-metadata", "description=fieldreel-musik:eigen", "-metadata",
                                                          "comment=Musik: X", "-movflags", "+faststart"});
  const auto mit_hinten = clip(ordner_ / "mit_hinten.mp4", {"-metadata", "description=fieldreel-musik:3b9e2f7a-1c2d-4e5f-8a9b-0c1d2e3f4a5b"});
  // This comment holds the start of the marker without the colon and the value, which must not
  // count as a marker.
  const auto ohne = clip(ordner_ / "ohne.mp4", {"-metadata", "comment=fieldreel-musik", "-movflags", "+faststart"});
  const auto ohne_hinten = clip(ordner_ / "ohne_hinten.mp4", {});

  const auto moov_vorne = finde_oberste_box(mit_vorne, "moov");
  const auto mdat_vorne = finde_oberste_box(mit_vorne, "mdat");
  ASSERT_TRUE(moov_vorne && mdat_vorne);
  EXPECT_LT(moov_vorne->anfang, mdat_vorne->anfang);
  const auto moov_hinten = finde_oberste_box(mit_hinten, "moov");
  const auto mdat_hinten = finde_oberste_box(mit_hinten, "mdat");
  ASSERT_TRUE(moov_hinten && mdat_hinten);
  EXPECT_GT(moov_hinten->anfang, mdat_hinten->anfang);
  // The size includes the header, so the start plus the size of the last box is exactly the length
  // of the file.
  EXPECT_EQ(moov_hinten->anfang + moov_hinten->groesse, fs::file_size(mit_hinten));

  EXPECT_TRUE(musik_kennung_schnell(mit_vorne));
  EXPECT_TRUE(musik_kennung_schnell(mit_hinten));
  EXPECT_FALSE(musik_kennung_schnell(ohne));
  EXPECT_FALSE(musik_kennung_schnell(ohne_hinten));
}

TEST_F(Mp4Boxen, GebauteStrukturen) {
  struct Fall {
    const char* name;
    std::string inhalt;
    bool markiert;
  };
  // Some sizes are chosen to the byte. In 16 + 4 the 64-bit header and "abcd" end right where moov
  // begins, and 16 + 21 covers the header and the 21 characters of the marker. A 64-bit size of 15
  // is smaller than its own header. The huge size would wrap around when added to the start
  // offset: 24 + 0xFFFFFFFFFFFFFFF0 gives 8 in 64 bits, which looks as if it lay inside the file.
  const std::vector<Fall> faelle{
      {"moov vor mdat", FTYP + MOOV_MIT + box("mdat", std::string(100, 'x')), true},
      {"moov nach mdat", FTYP + box("mdat", std::string(100, 'x')) + MOOV_MIT, true},
      {"ohne Kennung", FTYP + MOOV_OHNE + box("mdat", "x"), false},
      {"Kennung nur in mdat", FTYP + box("mdat", "fieldreel-musik:eigen") + MOOV_OHNE, false},
      {"ohne moov", FTYP + box("mdat", "fieldreel-musik:eigen"), false},
      {"moov mit Groesse 0 bis zum Ende", FTYP + kopf32(0, "moov") + "..fieldreel-musik:eigen..", true},
      {"mdat mit Groesse 0 verdeckt moov", FTYP + kopf32(0, "mdat") + "xx" + MOOV_MIT, false},
      {"64-Bit-Groesse vor moov", FTYP + kopf64(16 + 4, "mdat") + "abcd" + MOOV_MIT, true},
      {"64-Bit-moov", FTYP + kopf64(16 + 21, "moov") + "fieldreel-musik:eigen", true},
      {"64-Bit-Groesse kleiner als Kopf", FTYP + kopf64(15, "mdat") + std::string(20, 'x') + MOOV_MIT, false},
      {"64-Bit-Groesse ohne Platz fuer Kopf", FTYP + kopf32(1, "mdat") + "abc", false},
      {"Groesse kleiner als Kopf", FTYP + kopf32(7, "free") + MOOV_MIT, false},
      {"Groesse 4", FTYP + kopf32(4, "free") + MOOV_MIT, false},
      {"Box hinter dem Dateiende", FTYP + kopf32(1000, "mdat") + MOOV_MIT, false},
      {"moov hinter dem Dateiende", FTYP + kopf32(500, "moov") + "fieldreel-musik:eigen", false},
      {"64-Bit-Groesse riesig", FTYP + kopf64(0xFFFFFFFFFFFFFFF0ull, "mdat") + MOOV_MIT, false},
      {"Rest unter 8 Bytes", FTYP + "moov", false},
      {"leer", "", false},
      {"7 Bytes", "\0\0\0\x0fmoo"s, false},
      {"leeres moov", FTYP + box("moov", ""), false},
  };
  // The same file is overwritten for every case, so the name of the case is what identifies a
  // failure.
  for (const auto& fall : faelle) {
    const fs::path pfad = datei(ordner_ / "gebaut.mp4", fall.inhalt);
    EXPECT_EQ(musik_kennung_schnell(pfad), fall.markiert) << fall.name;
  }
  // A missing file and a folder in place of a file count as unmarked; neither may throw.
  EXPECT_FALSE(musik_kennung_schnell(ordner_ / "fehlt.mp4"));
  EXPECT_FALSE(musik_kennung_schnell(ordner_));
}

// A recording of many GB: the media data is skipped by its size, never read.
// The file is sparse, so it takes no disk space.
TEST_F(Mp4Boxen, GrosseAufnahmeWirdUebersprungen) {
  // 20 GiB does not fit into a 32-bit size field, so the box needs the 64-bit header.
  const std::uint64_t mdat_bytes = 20ull * 1024 * 1024 * 1024;
  const fs::path pfad = ordner_ / "gross.mp4";
  datei(pfad, FTYP + kopf64(mdat_bytes, "mdat"));
  // mdat_bytes already includes the 16 header bytes, so the file now ends exactly where the mdat
  // box ends.
  fs::resize_file(pfad, FTYP.size() + mdat_bytes);
  {
    // Append mode puts moov behind the gap instead of truncating the file. The block closes the
    // stream, so moov is on disk before the search starts.
    std::ofstream aus(pfad, std::ios::binary | std::ios::app);
    aus << MOOV_MIT;
  }
  EXPECT_TRUE(musik_kennung_schnell(pfad));
}

// The limit is inclusive: a moov of exactly MOOV_MAX_BYTES is still searched, and one byte more
// makes it unmarked, although the marker stands right at its beginning.
TEST_F(Mp4Boxen, MoovUeber64MiBGiltAlsUnmarkiert) {
  for (const std::uint64_t groesse : {MOOV_MAX_BYTES, MOOV_MAX_BYTES + 1}) {
    const fs::path pfad = ordner_ / ("moov_" + std::to_string(groesse) + ".mp4");
    datei(pfad, FTYP + kopf32(static_cast<std::uint32_t>(groesse), "moov") + "fieldreel-musik:eigen");
    // The size in the header has to match the real file, or the larger case would fail for
    // reaching past the end and not for its size.
    fs::resize_file(pfad, FTYP.size() + groesse);
    EXPECT_EQ(musik_kennung_schnell(pfad), groesse <= MOOV_MAX_BYTES) << groesse;
  }
}

// The free boxes alone use up the allowed number, and ftyp comes on top, so moov lies beyond the
// limit. The second file has moov as its fourth box and shows that free boxes as such do not stop
// the search.
TEST_F(Mp4Boxen, VieleWinzigeBoxenEndenDieSuche) {
  std::string inhalt = FTYP;
  for (std::size_t i = 0; i < OBERSTE_BOXEN_MAX; ++i) inhalt += box("free", "");
  const fs::path hinter_der_grenze = datei(ordner_ / "viele.mp4", inhalt + MOOV_MIT);
  EXPECT_FALSE(musik_kennung_schnell(hinter_der_grenze));
  const fs::path vor_der_grenze = datei(ordner_ / "einige.mp4", FTYP + box("free", "") + box("free", "") + MOOV_MIT);
  EXPECT_TRUE(musik_kennung_schnell(vor_der_grenze));
}

}  // namespace
}  // namespace fieldreel::render
