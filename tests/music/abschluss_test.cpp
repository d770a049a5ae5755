/*
 * Checks the parts of the final mix that work on text and bytes alone, without starting ffmpeg.
 * Small hand-built MP4 boxes test the order check, and sample error output tests the choice of
 * error code. The filter graph is compared as a whole string and the command by its beginning and
 * end, so a changed number format, option order or input order shows up here.
 */
#include <gtest/gtest.h>

#include <string>

#include "music/abschluss.hpp"

namespace fieldreel::musik {
namespace {

// The size is written big-endian and counts the 8 header bytes: box("ftyp", 16) is four size
// bytes, the type and eight zeros. A size below 8 cuts the header itself, so size 4 leaves just
// the size field.
std::string box(const char* typ, std::uint32_t groesse) {
  std::string b;
  for (int s = 24; s >= 0; s -= 8) b += static_cast<char>((groesse >> s) & 0xff);
  b += typ;
  b.resize(groesse, '\0');
  return b;
}

TEST(Faststart, ReihenfolgeDerOberstenBoxen) {
  struct Fall {
    const char* grund;
    std::string bytes;
    bool ok;
  };
  // The explicit lengths keep the zero bytes, at which a plain C string would end. Size 1
  // announces a 64-bit size after the type, but six of its eight bytes follow.
  const std::string grosses_kopf = std::string("\0\0\0\1moov", 8) + std::string("\0\0\0\0\0\0", 6);
  const Fall faelle[] = {
      {"ftyp, moov, mdat", box("ftyp", 16) + box("moov", 24) + box("mdat", 32), true},
      {"ftyp, mdat, moov", box("ftyp", 16) + box("mdat", 32) + box("moov", 24), false},
      {"a truncated 64-bit box header", box("ftyp", 16) + grosses_kopf, false},
      {"a box smaller than its header", box("ftyp", 4) + box("moov", 8), false},
      {"no moov at all", box("ftyp", 16) + box("free", 16), false},
      {"empty bytes", "", false},
      {"moov with a size running to the end", box("ftyp", 16) + std::string("\0\0\0\0moov", 8), true},
  };
  // The box of size 4 is a trap: stepping on by 4 bytes would land on a well-formed moov and
  // wrongly give true.
  for (const auto& f : faelle) EXPECT_EQ(faststart_ok(f.bytes), f.ok) << f.grund;
}

TEST(AbschlussFehler, PhrasenInTabellenfolge) {
  struct Fall {
    const char* text;
    std::optional<std::string> code;
  };
  // Upper and lower case make no difference, and text without a known phrase gives no code.
  const Fall faelle[] = {
      {"pipe:0: Output File Is Empty, nothing was encoded", "ausgabe_leer"},
      {"OUTPUT FILE IS EMPTY", "ausgabe_leer"},
      {"[mov] moov atom not found\nError while decoding stream", "musik_unvollstaendig"},
      {"Invalid data found when processing input", "musik_lesefehler"},
      {"Partial file", "musik_unvollstaendig"},
      {"frame=  100 fps=0.0", std::nullopt},
  };
  for (const auto& f : faelle) EXPECT_EQ(abschluss_fehler(f.text), f.code) << f.text;
}

TEST(Filtergraph, GenauerTextOhneNegativeNull) {
  MixPlan plan;
  plan.gueltig = true;
  // Printed with six decimals this would read -0.000000; the graph must say 0.000000.
  plan.video_dauer = -0.0000001;
  plan.einsatz = 0;
  // The music is cut from 12.5 to 42.5 s: the start in the track plus the 30 s from einsatz to
  // musik_ende.
  plan.m0 = 12.5;
  plan.musik_ende = 30.0;
  const auto graph = filtergraph(plan, Pegel{-2.5, 0}, mix_einstellungen());
  EXPECT_EQ(graph,
            "[1:a]atrim=start=12.500000:end=42.500000,asetpts=PTS-STARTPTS,aresample=48000,"
            "aformat=channel_layouts=stereo,volume=-2.50dB,adelay=0:all=1,apad=whole_dur=0.000000[m];"
            "[2:a]aresample=48000,pan=stereo|c0=c0|c1=c0[gm];[m][gm]amultiply[md];"
            "[0:a]aresample=48000,aformat=channel_layouts=stereo,highpass=f=120,volume=0.00dB,"
            "acompressor=threshold=-18dB:ratio=4:attack=5:release=200,alimiter=limit=0.5:level=0:latency=1,"
            "apad=whole_dur=0.000000[o];[3:a]aresample=48000,pan=stereo|c0=c0|c1=c0[go];[o][go]amultiply[od];"
            "[md][od]amix=inputs=2:normalize=0:duration=longest,alimiter=limit=0.84:level=0:latency=1[a]");
}

TEST(AbschlussBefehl, MusikAufStandardeingabeMitKennung) {
  MixPlan plan;
  plan.video_dauer = 10;
  const auto befehl = abschluss_befehl("/usr/bin/ffmpeg", "/a/liste.txt", "/a/gain_m.f32", "/a/gain_o.f32",
                                       "/a/ziel.mp4", plan, Pegel{}, {{"credit_text", "Lied von X"}, {"aenderungshinweis", "gekuerzt"}},
                                       "eigen", mix_einstellungen());
  ASSERT_GE(befehl.size(), 10u);
  EXPECT_EQ(befehl[1], "-y");
  // The input order fixes the numbers used in the filter graph: 0 is the list, 1 the music, 2 its
  // curve. Raw f32le has no header, so rate and channel count must stand before its -i.
  const std::vector<std::string> erwartet_anfang{"/usr/bin/ffmpeg", "-y", "-f", "concat", "-safe", "0", "-i",
                                                  "/a/liste.txt", "-f", "mov", "-i", "pipe:0", "-f", "f32le", "-ar",
                                                  "1000", "-ac", "1", "-i", "/a/gain_m.f32"};
  EXPECT_EQ(std::vector<std::string>(befehl.begin(), befehl.begin() + 20), erwartet_anfang);
  const std::vector<std::string> erwartet_ende{"-metadata", "comment=Lied von X\ngekuerzt", "-metadata",
                                                "description=fieldreel-musik:eigen", "-progress", "pipe:1", "-nostats",
                                                "/a/ziel.mp4"};
  EXPECT_EQ(std::vector<std::string>(befehl.end() - 8, befehl.end()), erwartet_ende);
  EXPECT_EQ(credit_text("frei"), "frei");
  EXPECT_EQ(credit_text(nullptr), "");
  // An empty credit leaves no line break in front of the second text.
  EXPECT_EQ(credit_text({{"credit_text", ""}, {"aenderungshinweis", "nur das"}}), "nur das");
}

}  // namespace
}  // namespace fieldreel::musik
