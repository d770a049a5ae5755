// The pure parts of previews and metadata: reading the stream report, the frame
// moment, the frame command and the names of cache files.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "ffmpeg/probe_bericht.hpp"
#include "library/video_meta.hpp"
#include "library/vorschau_aufraeumen.hpp"
#include "library/vorschau_befehl.hpp"

namespace fieldreel::library {
namespace {

// The head of a report as ffmpeg prints it. Path, commas and tags above the duration line must not
// disturb the reading.
constexpr const char* KOPF =
    "Input #0, mov,mp4,m4a,3gp,3g2,mj2, from 'file:/v/Spiel.mp4':\n"
    "  Metadata:\n"
    "    major_brand     : isom\n";

// A value that cannot be read leaves its key out; it is neither null nor 0. A report without any
// usable line therefore gives an empty object, not an error.
TEST(VideoMetaAusBericht, LiestNurWasDaSteht) {
  struct Fall {
    const char* wozu;
    std::string bericht;
    nlohmann::json erwartet;
  };
  // The duration is rounded to one decimal: 00:01:02.47 is 62.47 s and becomes 62.5, while
  // 02:00:00.04 becomes 7200.0. In the first case "0x31637661" stands before "1920x1080" on the
  // same line and also looks like a number, an x and a number, yet it must not be taken for the
  // frame size. A cover picture of 640x480 is passed over in favour of the 426x240 stream behind
  // it.
  const std::vector<Fall> faelle = {
      {"alles",
       std::string(KOPF) +
           "  Duration: 00:01:02.47, start: 0.000000, bitrate: 759 kb/s\n"
           "  Stream #0:0[0x1](und): Video: h264 (High) (avc1 / 0x31637661), yuv420p(tv, bt709, progressive), "
           "1920x1080 [SAR 1:1 DAR 16:9], 723 kb/s, 25 fps, 25 tbr, 12800 tbn (default)\n"
           "  Stream #0:1[0x2](und): Audio: aac (LC), 48000 Hz, stereo, fltp, 128 kb/s (default)\n"
           "At least one output file must be specified\n",
       {{"dauer", 62.5}, {"breite", 1920}, {"hoehe", 1080}}},
      {"Stunden zählen mit",
       "  Duration: 02:00:00.04, start: 0.0\n  Stream #0:0: Video: hevc (Main), yuv420p, 3840x2160, 50 fps\n",
       {{"dauer", 7200.0}, {"breite", 3840}, {"hoehe", 2160}}},
      {"Titelbild vor dem Bild zählt nicht",
       "  Duration: 00:00:10.00, start: 0.0\n"
       "  Stream #0:0: Video: mjpeg (Baseline), yuvj444p(pc), 640x480 [SAR 1:1 DAR 4:3], 90k tbr, 90k tbn "
       "(attached pic)\n"
       "  Stream #0:1: Video: h264, yuv420p, 426x240, 29.97 fps, 29.97 tbr\n",
       {{"dauer", 10.0}, {"breite", 426}, {"hoehe", 240}}},
      {"nur die erste Bildzeile",
       "  Stream #0:0: Video: h264, yuv420p, 320x240, 25 fps\n  Stream #0:1: Video: h264, yuv420p, 1280x720\n",
       {{"breite", 320}, {"hoehe", 240}}},
      {"ohne Dauer", "  Duration: N/A, bitrate: N/A\n  Stream #0:0: Video: h264, yuv420p(progressive), 320x240, 25 fps\n",
       {{"breite", 320}, {"hoehe", 240}}},
      {"nur Ton", "  Duration: 00:00:03.00, start: 0.0\n  Stream #0:0: Audio: aac (LC), 44100 Hz, mono\n",
       {{"dauer", 3.0}}},
      {"kein Video", "/v/x.mp4: Invalid data found when processing input\n", nlohmann::json::object()},
      {"leer", "", nlohmann::json::object()},
  };
  for (const Fall& fall : faelle) EXPECT_EQ(video_meta_aus_bericht(fall.bericht), fall.erwartet) << fall.wozu;
}

TEST(VideoMetaAusBericht, TitelbildzeilenFallenWeg) {
  // The line goes together with its line break, so "a" and "b" become neighbours without an empty
  // line between them. The last line has no line break and must not gain one.
  EXPECT_EQ(bericht_ohne_titelbilder("a\n  Stream #0:2: Video: mjpeg, 640x480 (attached pic)\nb\nc"), "a\nb\nc");
  EXPECT_EQ(bericht_ohne_titelbilder(""), "");
}

// A tenth of the duration, but at most 600 s: three hours would give 1080 s and are cut to 600. An
// unknown duration and a duration of 0 both fall back to 30 s.
TEST(VorschauZeitpunkt, ZehntelDerDauerHoechstens600) {
  struct Fall {
    std::optional<double> dauer_s;
    double erwartet_s;
  };
  for (const Fall& fall : std::vector<Fall>{{600.0, 60.0},      // 10 minutes
                                            {10800.0, 600.0},   // 3 hours
                                            {4.0, 0.4},
                                            {std::nullopt, 30.0},
                                            {0.0, 30.0}})
    EXPECT_DOUBLE_EQ(vorschau_zeitpunkt_s(fall.dauer_s), fall.erwartet_s) << fall.dauer_s.value_or(-1);
}

TEST(VorschauBefehl, SuchtVorDerEingabeUndSchreibtGenauDenNamen) {
  // "-ss" stands before "-i", so ffmpeg seeks in the input instead of decoding everything up to
  // that moment. The capital V in "0:V:0" leaves out attached pictures, and "-2" derives an even
  // height from the width of 360. The format must be named because the ending ".tmp" tells ffmpeg
  // nothing, and "-update 1" makes it take "%d" in the output name literally rather than as a
  // number pattern.
  const std::vector<std::string> erwartet = {
      "/opt/ffmpeg", "-hide_banner", "-nostdin", "-y", "-loglevel", "error", "-ss", "60.00",
      "-i", "file:/v/-x.mp4", "-map", "0:V:0", "-frames:v", "1", "-vf", "scale=360:-2", "-q:v", "5",
      "-f", "image2", "-update", "1", "file:/p/Spiel 5%d__12.jpg.tmp"};
  EXPECT_EQ(vorschau_befehl("/opt/ffmpeg", "/v/-x.mp4", "/p/Spiel 5%d__12.jpg.tmp", 60.0), erwartet);
  // Index 7 is the value after "-ss", written with two decimals.
  EXPECT_EQ(vorschau_befehl("/opt/ffmpeg", "/v/a.mp4", "/p/a.jpg.tmp", 0.4)[7], "0.40");
  // The first frame without a seek.
  const auto erstes = vorschau_befehl("/opt/ffmpeg", "/v/a.mp4", "/p/a.jpg.tmp", 0.0);
  EXPECT_EQ(std::count(erstes.begin(), erstes.end(), "-ss"), 0);
  // At 0 s both "-ss" and its value are missing, so the list is two shorter and "-i" moves from
  // index 8 to 6.
  EXPECT_EQ(erstes.size(), erwartet.size() - 2);
  EXPECT_EQ(erstes[6], "-i");
}

TEST(MetaBefehl, NurDieEingabeAlsDateiAdresse) {
  // Without an output ffmpeg only prints its report on the input. "-loglevel error" must not
  // appear here, as it would silence that report.
  const std::vector<std::string> erwartet = {"/opt/ffmpeg", "-hide_banner", "-nostdin", "-i", "file:/v/-x.mp4"};
  EXPECT_EQ(ffmpeg::bericht_befehl("/opt/ffmpeg", "/v/-x.mp4", ffmpeg::Eingabeform::datei_adresse), erwartet);
  // The path is normalised first, so "a/.." disappears. With "file:" in front, the colon in
  // "b:c.mp4" cannot be read as the end of a protocol name.
  EXPECT_EQ(ffmpeg::ffmpeg_datei_adresse("/v/a/../b:c.mp4"), "file:/v/b:c.mp4");
}

TEST(VorschauSchluessel, NurNamenDesMusters) {
  struct Fall {
    const char* name;
    // Empty for a name outside the pattern; the clean-up has to leave such files alone.
    std::optional<std::string> schluessel;
  };
  // The key is a non-empty name, two underscores and digits, divided at the last possible place:
  // "a__b__12" keeps "a__b" as its name, and "___5" has the name "_". Between key and ending, ".t"
  // with digits goes only with jpg and ".lautheit" only with json. A final ".tmp" is accepted only
  // after a complete ending, so "Spiel__12.tmp" is refused.
  for (const Fall& fall : std::vector<Fall>{{"Spiel__73400320.jpg", "Spiel__73400320"},
                                            {"Spiel__73400320.json", "Spiel__73400320"},
                                            {"Spiel__73400320.jpg.tmp", "Spiel__73400320"},
                                            {"Spiel__7.json.tmp", "Spiel__7"},
                                            {"a__b__12.jpg", "a__b__12"},
                                            {"___5.jpg", "___5"},
                                            {"Spiel 5%d__1.jpg", "Spiel 5%d__1"},
                                            {"Spiel__7.t2700.jpg", "Spiel__7"},
                                            {"Spiel__7.t0.jpg.tmp", "Spiel__7"},
                                            {"Spiel__7.lautheit.json", "Spiel__7"},
                                            {"Spiel__7.lautheit.json.tmp", "Spiel__7"},
                                            {"Spiel__7.t.jpg", std::nullopt},
                                            {"Spiel__7.t12a.jpg", std::nullopt},
                                            {"Spiel__7.t12.json", std::nullopt},
                                            {"Spiel__7.lautheit.jpg", std::nullopt},
                                            {"__12.jpg", std::nullopt},
                                            {"Spiel_12.jpg", std::nullopt},
                                            {"Spiel__.jpg", std::nullopt},
                                            {"Spiel__12a.jpg", std::nullopt},
                                            {"Spiel__12.png", std::nullopt},
                                            {"Spiel__12.jpeg", std::nullopt},
                                            {"Spiel__12.tmp", std::nullopt},
                                            {"notiz.txt", std::nullopt}})
    EXPECT_EQ(vorschau_schluessel_von(fall.name), fall.schluessel) << fall.name;
}

}  // namespace
}  // namespace fieldreel::library
