/*
 * Runs the ffmpeg launcher against the real program and checks its text helpers on fixed strings.
 * Commands come from pcm_befehl or are spelled out in the test, fed input is silence from
 * stille_pcm, and files land in testclips::ordner(). run_ffmpeg reports failure by throwing
 * RenderFehler, while ffmpeg_mit_fortschritt hands back a LaufErgebnis with exit code and flags.
 * Where a throw is expected, ADD_FAILURE follows the call to catch a run that wrongly succeeds.
 */
#include "ffmpeg/ffmpeg_lauf.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <vector>

#include <sys/stat.h>

#include "clips.hpp"

namespace fieldreel::ffmpeg {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Stereo 16-bit PCM at 48 kHz.
std::string stille_pcm(double sekunden) {
  // A frame is 4 bytes (two channels of 2 bytes), and the cast comes before that factor so the
  // result holds whole frames: 0.5 s gives 24000 frames or 96000 bytes.
  return std::string(static_cast<std::size_t>(sekunden * 48000) * 4, '\0');
}

// ffmpeg applies options to the next file named, so vorne lands before -i as input options and
// hinten after it as options of the null output.
std::vector<std::string> pcm_befehl(std::vector<std::string> vorne, std::vector<std::string> hinten) {
  std::vector<std::string> cmd = {testclips::ffmpeg().string(), "-hide_banner"};
  cmd.insert(cmd.end(), vorne.begin(), vorne.end());
  for (const char* arg : {"-f", "s16le", "-ar", "48000", "-ac", "2", "-i", "pipe:0"}) cmd.emplace_back(arg);
  cmd.insert(cmd.end(), hinten.begin(), hinten.end());
  for (const char* arg : {"-progress", "pipe:1", "-nostats", "-f", "null", "-"}) cmd.emplace_back(arg);
  return cmd;
}

TEST(FfmpegFinden, ProgramFolderFirstThenPath) {
  fs::path basis = testclips::ordner() / "programm";
  fs::create_directories(basis / "ffmpeg");
  // Without an ffmpeg of its own the one on PATH is taken.
  EXPECT_EQ(find_ffmpeg(basis).filename(), "ffmpeg");
  EXPECT_NE(find_ffmpeg(basis).parent_path(), basis / "ffmpeg");
  { std::ofstream(basis / "ffmpeg" / "ffmpeg") << "#!/bin/sh\n"; }
  fs::permissions(basis / "ffmpeg" / "ffmpeg", fs::perms::owner_all);
  EXPECT_EQ(find_ffmpeg(basis), basis / "ffmpeg" / "ffmpeg");

  // Copied into a string because setenv may invalidate the pointer getenv returned. The value has
  // to be put back, since testclips::ffmpeg() in later tests searches PATH.
  std::string alter_pfad = std::getenv("PATH") ? std::getenv("PATH") : "";
  ::setenv("PATH", (testclips::ordner() / "leer").c_str(), 1);
  EXPECT_EQ(find_ffmpeg(basis), basis / "ffmpeg" / "ffmpeg");
  try {
    find_ffmpeg(testclips::ordner() / "nirgends");
    ADD_FAILURE() << "kein Fehler";
  } catch (const std::runtime_error& fehler) {
    EXPECT_STREQ(fehler.what(), "ffmpeg wurde nicht gefunden (weder im App-Ordner noch im PATH).");
  }
  ::setenv("PATH", alter_pfad.c_str(), 1);
}

TEST(FfmpegPfad, IsAbsoluteAndNormal) {
  EXPECT_EQ(ffmpeg_pfad("/a/./b/../-c.mp4"), "/a/-c.mp4");
  // A leading slash keeps ffmpeg from reading the name as an option (-i.mp4) or a protocol
  // (concat:).
  EXPECT_EQ(ffmpeg_pfad("-i.mp4"), (fs::current_path() / "-i.mp4").string());
  EXPECT_EQ(ffmpeg_pfad("concat:x.mp4").front(), '/');
}

// The value is microseconds over the duration, clamped to 0..1: 1500000 over 3 s is 0.5, and
// 9000000 gives 3.0 before it is cut to 1. A zero duration, another key, N/A or a decimal point
// yields no fraction, which is different from 0.
TEST(Fortschritt, ProgressLines) {
  struct Fall {
    const char* zeile;
    double dauer;
    std::optional<double> anteil;
  } faelle[] = {
      {"out_time_us=1500000", 3.0, 0.5},  {"out_time_us=-5000", 3.0, 0.0}, {"out_time_us=+3000000", 3.0, 1.0},
      {"out_time_us=9000000", 3.0, 1.0},  {"out_time_us=N/A", 3.0, std::nullopt},
      {"out_time_ms=1500000", 3.0, std::nullopt}, {"out_time_us=1500000", 0.0, std::nullopt},
      {"out_time_us=1.5", 3.0, std::nullopt},     {"progress=end", 3.0, std::nullopt},
  };
  for (const auto& fall : faelle) EXPECT_EQ(fortschritt_aus_zeile(fall.zeile, fall.dauer), fall.anteil) << fall.zeile;
}

// The limit counts characters, not bytes: öü is two characters but four bytes in UTF-8, so a byte
// count of 2 would keep ü alone.
TEST(Utf8, TailsKeepWholeCharacters) {
  EXPECT_EQ(text_ende("abcäöü", 2), "öü");
  EXPECT_EQ(text_ende("ab", 2000), "ab");
}

// The header ffmpeg 5.1 of Debian 12 prints before anything else (the
// configuration line shortened).
constexpr std::string_view BANNER =
    "ffmpeg version 5.1.9-0+deb12u1 Copyright (c) 2000-2026 the FFmpeg developers\n"
    "  built with gcc 12 (Debian 12.2.0-14+deb12u1)\n"
    "  configuration: --prefix=/usr --extra-version=0+deb12u1 --toolchain=hardened --enable-gpl --enable-shared\n"
    "  libavutil      57. 28.100 / 57. 28.100\n"
    "  libavcodec     59. 37.100 / 59. 37.100\n"
    "  libavformat    59. 27.100 / 59. 27.100\n"
    "  libavdevice    59.  7.100 / 59.  7.100\n"
    "  libavfilter     8. 44.100 /  8. 44.100\n"
    "  libswscale      6.  7.100 /  6.  7.100\n"
    "  libswresample   4.  7.100 /  4.  7.100\n"
    "  libpostproc    56.  6.100 / 56.  6.100\n";

TEST(FehlerEnde, LaesstDenKopfVonFfmpegWeg) {
  const std::string moov =
      "[mov,mp4,m4a,3gp,3g2,mj2 @ 0x55ba2c1c0880] moov atom not found\n"
      "/v/kaputt.mp4: Invalid data found when processing input\n";
  const std::string lang(3000, 'x');
  struct Fall {
    std::string name;
    std::string ausgabe;
    std::size_t zeichen;
    std::string erwartet;
  };
  // With a limit of moov.size() + 5 the tail begins at h264 and its line break, a partial line
  // that is dropped. The 3000 x have no line break to skip to, so the last 2000 are kept as they
  // are.
  const std::vector<Fall> faelle = {
      {"Kopf vor der Meldung", std::string(BANNER) + moov, 2000, moov},
      {"nur der Kopf", std::string(BANNER), 2000, ""},
      {"ohne Kopf", moov, 2000, moov},
      // Cut inside the configuration line: the tail still starts with the message.
      {"knapp geschnitten", std::string(BANNER) + moov, moov.size() + 40, moov},
      // A cut line is dropped up to the next whole one.
      {"angeschnittene Zeile", "Stream #0:0: Video: h264\n" + moov, moov.size() + 5, moov},
      {"eine ueberlange Zeile", lang, 2000, std::string(2000, 'x')},
      // Lines that only look like the header are kept.
      {"aehnliche Zeilen",
       "  libx264 preset: ultrafast\n  lib 1 / 2\n  built without x\nffmpeg versions differ\n", 2000,
       "  libx264 preset: ultrafast\n  lib 1 / 2\n  built without x\nffmpeg versions differ\n"},
      {"Windows-Zeilenenden", "ffmpeg version 6.0 Copyright\r\n  libavutil      58.  2.100 / 58.  2.100\r\nFehler\r\n",
       2000, "Fehler\r\n"},
  };
  for (const Fall& f : faelle) EXPECT_EQ(fehler_ende(f.ausgabe, f.zeichen), f.erwartet) << f.name;
}

// Without -hide_banner ffmpeg prints its header first, so the checks show that run_ffmpeg removes
// it from the message and keeps the actual cause.
TEST(FfmpegLauf, DieFehlermeldungBeginntNichtMitDemKopf) {
  const fs::path kaputt = testclips::ordner() / "kaputt.mp4";
  { std::ofstream(kaputt) << std::string(4096, 'x'); }
  try {
    run_ffmpeg({.befehl = {testclips::ffmpeg().string(), "-nostdin", "-i", ffmpeg_pfad(kaputt), "-f", "null", "-"}});
    ADD_FAILURE() << "kein Fehler";
  } catch (const RenderFehler& fehler) {
    EXPECT_EQ(fehler.text.find("version"), std::string::npos) << fehler.text;
    EXPECT_EQ(fehler.text.find("configuration:"), std::string::npos) << fehler.text;
    EXPECT_NE(fehler.text.find("Invalid data found when processing input"), std::string::npos) << fehler.text;
  }
}

TEST(FfmpegLauf, ReportsProgressFromTheProgressLines) {
  std::vector<double> anteile;
  std::vector<std::string> cmd = {testclips::ffmpeg().string(), "-hide_banner", "-f", "lavfi", "-i",
                                  "testsrc2=size=160x120:rate=25:duration=2", "-progress", "pipe:1", "-nostats",
                                  "-f", "null", "-"};
  // The duration matches the clip's 2 s, so an out_time_us near 2000000 brings the last fraction
  // close to 1.
  std::string fehler =
      run_ffmpeg({.befehl = cmd, .dauer_s = 2.0, .bei_fortschritt = [&](double a) { anteile.push_back(a); }});
  ASSERT_FALSE(anteile.empty());
  for (double a : anteile) {
    EXPECT_GE(a, 0.0);
    EXPECT_LE(a, 1.0);
  }
  EXPECT_GT(anteile.back(), 0.9);
  // Without a duration nothing is reported.
  anteile.clear();
  run_ffmpeg({.befehl = cmd, .bei_fortschritt = [&](double a) { anteile.push_back(a); }});
  EXPECT_TRUE(anteile.empty());
}

TEST(FfmpegLauf, AFailedRunCarriesCodeAndErrorTail) {
  fs::path fehlt = testclips::ordner() / "fehlt.mp4";
  try {
    run_ffmpeg({.befehl = {testclips::ffmpeg().string(), "-hide_banner", "-i", ffmpeg_pfad(fehlt), "-f", "null", "-"}});
    ADD_FAILURE() << "kein Fehler";
  } catch (const RenderFehler& fehler) {
    EXPECT_EQ(fehler.code, "render_fehler");
    // rfind with start 0 can match at position 0 alone, which makes this a starts-with check.
    EXPECT_EQ(fehler.text.rfind("ffmpeg-Fehler (Code 1): ", 0), 0u) << fehler.text;
    EXPECT_NE(fehler.text.find("No such file or directory"), std::string::npos) << fehler.text;
  }
}

TEST(FfmpegLauf, CancellingARunThatIsFedInputFailsAsCancelled) {
  // -re reads the 60 s of input in real time: the run is long and the feeder blocks.
  std::string pcm = stille_pcm(60);
  // Atomic, so the flag works even if the progress and cancel callbacks run on different threads.
  std::atomic<bool> abbrechen{false};
  try {
    // The first progress report sets the flag and a later call of abbruch sees it, so the run ends
    // long before its 60 s. The input is 11520000 bytes, far more than a pipe buffers.
    run_ffmpeg({.befehl = pcm_befehl({"-re"}, {}),
                .dauer_s = 60.0,
                .bei_fortschritt = [&](double) { abbrechen = true; },
                .abbruch = [&] { return abbrechen.load(); },
                .prioritaet = platform::Prioritaet::niedrig,
                .eingabe_bytes = pcm});
    ADD_FAILURE() << "kein Fehler";
  } catch (const RenderFehler& fehler) {
    EXPECT_EQ(fehler.code, "abgebrochen");
    EXPECT_STREQ(fehler.what(), "Abgebrochen.");
  }
  EXPECT_TRUE(abbrechen);
}

// -t 0.5 after the input limits the output, so ffmpeg exits with most of the 5760000 bytes unread.
// The broken pipe must count as stdin_vorzeitig, not as schreibfehler, or a normal early end would
// look like a failure.
TEST(FfmpegLauf, AChildThatStopsReadingInputEarlyStillSucceeds) {
  std::string pcm = stille_pcm(30);
  LaufErgebnis lauf =
      ffmpeg_mit_fortschritt({.befehl = pcm_befehl({}, {"-t", "0.5"}), .dauer_s = 0.5, .eingabe_bytes = pcm});
  EXPECT_EQ(lauf.code, 0) << lauf.stderr_text;
  EXPECT_TRUE(lauf.stdin_vorzeitig);
  EXPECT_FALSE(lauf.schreibfehler);
  EXPECT_FALSE(lauf.abgebrochen);
}

TEST(FfmpegAusgabe, ShortCallGivesCodeOutputAndErrorAndKnowsItsLimit) {
  FfmpegAusgabe lauf = ffmpeg_ausgabe({testclips::ffmpeg().string(), "-hide_banner", "-nostdin", "-v", "error", "-f",
                                       "lavfi", "-i", "sine=duration=0.1", "-f", "s16le", "-"},
                                      10s);
  EXPECT_EQ(lauf.code, 0) << lauf.fehler;
  // sine defaults to 44100 Hz mono: 0.1 s is 4410 samples of 2 bytes.
  EXPECT_EQ(lauf.ausgabe.size(), 4410u * 2);
  try {
    // -re stretches the 30 s source to real time, so the 300 ms limit expires first.
    ffmpeg_ausgabe({testclips::ffmpeg().string(), "-nostdin", "-re", "-f", "lavfi", "-i", "testsrc2=duration=30", "-f",
                    "null", "-"},
                   300ms);
    ADD_FAILURE() << "kein Fehler";
  } catch (const RenderFehler& fehler) {
    EXPECT_EQ(fehler.code, "render_fehler");
    EXPECT_EQ(fehler.text, "ffmpeg antwortet nicht");
  }
  // A program that cannot be started is an exception too, not an exit code in the result.
  EXPECT_THROW(ffmpeg_ausgabe({(testclips::ordner() / "kein-ffmpeg").string()}, 1s), RenderFehler);
}

}  // namespace
}  // namespace fieldreel::ffmpeg
