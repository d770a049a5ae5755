// The pure builders of the single-file render: sample counts, sound chains,
// the early seek, section and segment commands, the concat list and the final
// command, the seam finding over a listing, and the request refusal.

#include <gtest/gtest.h>

#include "render/abschnitt_befehl.hpp"
#include "render/anfrage_form.hpp"
#include "render/einzel_render.hpp"
#include "render/naht_pruefung.hpp"
#include "render/verbinden.hpp"

namespace fieldreel::render {
namespace {

using szenen::Bruch;
using Befehl = std::vector<std::string>;
// An exact fraction instead of 29.97, so 30 frames are exactly 1.001 s and long sums do not drift.
const Bruch NTSC(30000, 1001);

// Results keep their trailing zeros up to the asked number of places, and a tie goes to the even
// digit; rounding halves up would give 0.13 for 1/8. rate_text leaves out a denominator of 1.
TEST(BruchText, RundetExaktAufSechsStellen) {
  struct Fall {
    Bruch wert;
    int stellen;
    const char* text;
  };
  const std::vector<Fall> faelle = {
      {Bruch(1001, 30000), 6, "0.033367"},
      {Bruch(30 * 1001, 30000), 6, "1.001000"},
      {Bruch(47 * 1001, 30000), 6, "1.568233"},
      {Bruch(1, 8), 2, "0.12"},   // 12.5 hundredths: the even neighbour
      {Bruch(3, 8), 2, "0.38"},   // 37.5 hundredths: the even neighbour
      {Bruch(-1, 3), 3, "-0.333"},
      {Bruch(7), 0, "7"},
      {Bruch(0), 6, "0.000000"},
  };
  for (const Fall& f : faelle) EXPECT_EQ(bruch_text(f.wert, f.stellen), f.text);
  EXPECT_EQ(rate_text(NTSC), "30000/1001");
  EXPECT_EQ(rate_text(Bruch(25)), "25");
}

TEST(TonProben, RundetAufDerLaufendenSumme) {
  EXPECT_EQ(ton_proben(0, 250, Bruch(25)), 480000);
  EXPECT_EQ(ton_proben(250, 125, Bruch(25)), 240000);
  EXPECT_EQ(ton_proben(0, 1, Bruch(25)), 1920);
  // One frame is 1601.6 samples. Rounding the running ends gives 0, 1602, 3203, 4805, 6406 and
  // 8008, and each count is the difference of two neighbours. Rounding each frame alone would give
  // 5 times 1602, or 8010.
  const std::vector<std::int64_t> erwartet = {1602, 1601, 1602, 1601, 1602};
  std::int64_t summe = 0;
  for (std::int64_t i = 0; i < 5; ++i) {
    EXPECT_EQ(ton_proben(i, 1, NTSC), erwartet[static_cast<std::size_t>(i)]) << i;
    summe += ton_proben(i, 1, NTSC);
  }
  EXPECT_EQ(summe, 8008);
  // Over an hour of one-frame sections the sound stays exactly as long as the picture.
  std::int64_t lang = 0;
  // The exact total is 172799827.2 samples. Frames rounded singly to 1602 would add 0.4 each,
  // about 43157 samples or 0.9 s over the hour.
  for (std::int64_t i = 0; i < 107892; ++i) lang += ton_proben(i, 1, NTSC);
  EXPECT_EQ(lang, (Bruch(107892) * Bruch(48000) / NTSC).gerundet());
}

// Padding and then trimming to the same count fixes the length whether the source is short or
// long. A fade takes 240 samples, 5 ms at 48000 Hz, but at most half the section: 300 samples fade
// over 150, and a single sample gets no fade. Silence carries none even when asked for.
TEST(TonFilter, LaengeBlendenUndStille) {
  EXPECT_EQ(ton_filter(1920, TonQuelle::quelle, Blende::ja, 0),
            "[0:a]aresample=48000,asetpts=N/SR/TB,apad=whole_len=1920,atrim=end_sample=1920,"
            "afade=t=in:ns=240,afade=t=out:start_sample=1680:nb_samples=240[aend]");
  EXPECT_EQ(ton_filter(300, TonQuelle::quelle, Blende::ja, 0),
            "[0:a]aresample=48000,asetpts=N/SR/TB,apad=whole_len=300,atrim=end_sample=300,"
            "afade=t=in:ns=150,afade=t=out:start_sample=150:nb_samples=150[aend]");
  // The lead-in of 400 samples has to go before the length is fixed; cut afterwards, the sound
  // would come out 400 samples short.
  EXPECT_EQ(ton_filter(1601, TonQuelle::quelle, Blende::nein, 400),
            "[0:a]aresample=48000,asetpts=N/SR/TB,atrim=start_sample=400,asetpts=N/SR/TB,"
            "apad=whole_len=1601,atrim=end_sample=1601[aend]");
  EXPECT_EQ(ton_filter(1, TonQuelle::quelle, Blende::ja, 0),
            "[0:a]aresample=48000,asetpts=N/SR/TB,apad=whole_len=1,atrim=end_sample=1[aend]");
  EXPECT_EQ(ton_filter(1602, TonQuelle::stille, Blende::ja, 0), "anullsrc=r=48000:cl=stereo,atrim=end_sample=1602[aend]");
}

// A quarter frame at 30000/1001 is 400.4 samples, taken as 400; at 25 fps 1920 / 4 gives 480.
// Frame 0 has no lead-in, as there is nothing before the start to read.
TEST(VfrSuche, EinViertelBildInGanzenProben) {
  const VfrSuche null = vfr_suche(0, NTSC);
  EXPECT_EQ(null.start_s, Bruch(0));
  EXPECT_EQ(null.vorlauf_proben, 0);
  const VfrSuche dreissig = vfr_suche(30, NTSC);
  // 1.001 s − 400 samples = 0.99266666… s, written as whole microseconds.
  EXPECT_EQ(bruch_text(dreissig.start_s, 6), "0.992667");
  // The lead-in is measured from the start as written, rounded to microseconds, and comes to
  // exactly 0.008333 s. Taken from the 400 samples it would be 0.0083333… and not match the -ss
  // text.
  EXPECT_EQ(dreissig.vorlauf_s, Bruch(30 * 1001, 30000) - Bruch(992667, 1000000));
  EXPECT_EQ(dreissig.vorlauf_proben, 400);
  EXPECT_EQ(vfr_suche(10, Bruch(25)).vorlauf_proben, 480);
  // At 120 fps a quarter frame is 100 samples.
  const VfrSuche frueh = vfr_suche(1, Bruch(120));
  EXPECT_EQ(frueh.vorlauf_proben, 100);
}

TEST(AbschnittBefehl, KonstanteRate) {
  AbschnittAngaben a;
  a.ffmpeg = "/usr/bin/ffmpeg";
  a.quelle = "/daten/Videos/-spiel.mp4";
  a.k = 30;
  a.n = 45;
  a.fps = NTSC;
  a.video_filter = "[vq]null[vout]";
  a.extra_eingaben = {"/tmp/highlight_x/home.png"};
  a.ton = ton_filter(ton_proben(0, 45, NTSC), TonQuelle::quelle, Blende::ja, 0);
  a.ziel = "/tmp/highlight_x/abschnitt_000.mov";
  // The end 2.569233 is the time of frame 77: 30 + 45 plus two spare frames. trim then cuts to 45,
  // and tpad repeats the last frame if the source gives fewer. The sound is 45 × 1601.6 = 72072
  // samples, its closing fade starting 240 earlier at 71832.
  const Befehl erwartet = {"/usr/bin/ffmpeg", "-y", "-ss", "1.001000", "-to", "2.569233", "-i",
                           "/daten/Videos/-spiel.mp4", "-f", "image2", "-pattern_type", "none", "-i", "/tmp/highlight_x/home.png", "-filter_complex",
                           "[0:v]setpts=PTS-STARTPTS[vq];[vq]null[vout];"
                           "[vout]tpad=stop_mode=clone:stop=-1,trim=end_frame=45[vend];"
                           "[0:a]aresample=48000,asetpts=N/SR/TB,apad=whole_len=72072,atrim=end_sample=72072,"
                           "afade=t=in:ns=240,afade=t=out:start_sample=71832:nb_samples=240[aend]",
                           "-map", "[vend]", "-map", "[aend]", "-c:v", "libx264", "-preset", "veryfast", "-pix_fmt",
                           "yuv420p", "-x264-params", "sync-lookahead=0", "-c:a", "pcm_s16le", "-ar", "48000", "-ac", "2", "-progress", "pipe:1",
                           "-nostats", "/tmp/highlight_x/abschnitt_000.mov"};
  EXPECT_EQ(abschnitt_befehl(a), erwartet);
}

// A thread count of the pool reaches the source's decoder, the graph and x264,
// each where ffmpeg reads it (before the input it belongs to, before the output).
TEST(AbschnittBefehl, ThreadzahlFuerDecoderGraphUndX264) {
  // The end is (25 + 2 + 2) / 25 = 1.16 s. The image input gets no thread option, and the tests
  // that leave threads unset expect no thread options at all.
  const AbschnittAngaben a{.ffmpeg = "/usr/bin/ffmpeg",
                           .quelle = "/v/kamera.mp4",
                           .k = 25,
                           .n = 2,
                           .fps = Bruch(25),
                           .video_filter = "[vq]null[vout]",
                           .extra_eingaben = {"/t/logo.png"},
                           .ton = "anullsrc=r=48000:cl=stereo,atrim=end_sample=3840[aend]",
                           .ziel = "/t/abschnitt_001.mov",
                           .threads = 3};
  const Befehl erwartet = {"/usr/bin/ffmpeg", "-y", "-ss", "1.000000", "-to", "1.160000", "-threads", "3", "-i",
                           "/v/kamera.mp4", "-f", "image2", "-pattern_type", "none", "-i", "/t/logo.png", "-filter_complex_threads", "3", "-filter_complex",
                           "[0:v]setpts=PTS-STARTPTS[vq];[vq]null[vout];"
                           "[vout]tpad=stop_mode=clone:stop=-1,trim=end_frame=2[vend];"
                           "anullsrc=r=48000:cl=stereo,atrim=end_sample=3840[aend]",
                           "-map", "[vend]", "-map", "[aend]", "-c:v", "libx264", "-preset", "veryfast", "-pix_fmt",
                           "yuv420p", "-x264-params", "sync-lookahead=0", "-threads", "3", "-c:a", "pcm_s16le", "-ar", "48000", "-ac", "2", "-progress",
                           "pipe:1", "-nostats", "/t/abschnitt_001.mov"};
  EXPECT_EQ(abschnitt_befehl(a), erwartet);
}

TEST(AbschnittBefehl, VariableRateSuchtFrueherUndLegtAufsRaster) {
  AbschnittAngaben a;
  a.ffmpeg = "/usr/bin/ffmpeg";
  a.quelle = "/v/kamera.mp4";
  a.k = 30;
  a.n = 1;
  a.fps = NTSC;
  a.raster = Bildraster::variabel;
  a.video_filter = "[vq]null[vout]";
  a.ton = "anullsrc=r=48000:cl=stereo,atrim=end_sample=1602[aend]";
  a.ziel = "/t/abschnitt_003.mov";
  const Befehl cmd = abschnitt_befehl(a);
  // The seek starts 0.008333 s early and setpts takes the same amount off again, so frame 30 lies
  // at time 0, where the fps filter begins its grid. The end still counts from the real start: 33
  // × 1001 / 30000 = 1.1011.
  const Befehl erwartet = {"/usr/bin/ffmpeg", "-y", "-ss", "0.992667", "-to", "1.101100", "-i", "/v/kamera.mp4",
                           "-filter_complex",
                           "[0:v]setpts=PTS-0.008333/TB,fps=fps=30000/1001:start_time=0[vq];[vq]null[vout];"
                           "[vout]tpad=stop_mode=clone:stop=-1,trim=end_frame=1[vend];"
                           "anullsrc=r=48000:cl=stereo,atrim=end_sample=1602[aend]",
                           "-map", "[vend]", "-map", "[aend]", "-fps_mode", "cfr", "-c:v", "libx264", "-preset",
                           "veryfast", "-pix_fmt", "yuv420p", "-x264-params", "sync-lookahead=0", "-c:a", "pcm_s16le", "-ar", "48000", "-ac", "2",
                           "-progress", "pipe:1", "-nostats", "/t/abschnitt_003.mov"};
  EXPECT_EQ(cmd, erwartet);
  EXPECT_EQ(std::find(cmd.begin(), cmd.end(), "-frames:v"), cmd.end());
  EXPECT_EQ(abschnitt_dateiname(3), "abschnitt_003.mov");
  EXPECT_EQ(abschnitt_dateiname(1234), "abschnitt_1234.mov");
}

TEST(SegmentBefehl, SekundenMitDreiStellen) {
  // Times come in as seconds and are written with three places. The map 0:a? makes the sound
  // optional, so a source without an audio stream does not fail there.
  const Befehl erwartet = {"/usr/bin/ffmpeg", "-y", "-ss", "12.500", "-to", "22.125", "-i", "/v/a.mp4",
                           "-f", "image2", "-pattern_type", "none", "-i", "/t/home.png", "-filter_complex", "[0:v]null[vout]", "-map", "[vout]", "-map",
                           "0:a?", "-c:v", "libx264", "-preset", "veryfast", "-pix_fmt", "yuv420p", "-x264-params", "sync-lookahead=0", "-c:a", "aac",
                           "-progress", "pipe:1", "-nostats", "/t/segment_000.mp4"};
  EXPECT_EQ(segment_befehl("/usr/bin/ffmpeg", "/v/a.mp4", 12.5, 22.125, "[0:v]null[vout]", {"/t/home.png"},
                           "/t/segment_000.mp4"),
            erwartet);
}

TEST(Verbinden, ListeUndSchlussbefehle) {
  // A quote inside a name closes the quoted part, adds an escaped quote and opens it again;
  // otherwise the name would end there. The durations come from frame counts: 45 × 1001 / 30000 =
  // 1.5015 s.
  EXPECT_EQ(concat_liste_text({{"abschnitt_000.mov", 45}, {"it's.mov", 1}}, NTSC),
            "ffconcat version 1.0\nfile 'abschnitt_000.mov'\nduration 1.501500\nfile 'it'\\''s.mov'\n"
            "duration 0.033367\n");
  const Befehl schluss = {"/f", "-y", "-f", "concat", "-safe", "0", "-i", "/t/liste.txt", "-map", "0:v", "-map", "0:a",
                          "-c:v", "copy", "-c:a", "aac", "-b:a", "192k", "-movflags", "+faststart", "-progress",
                          "pipe:1", "-nostats", "/h/_rendering_Highlights_A_20250101_120000.mp4"};
  EXPECT_EQ(abschluss_befehl_ohne_musik("/f", "/t/liste.txt", "/h/_rendering_Highlights_A_20250101_120000.mp4"),
            schluss);
  EXPECT_EQ(alte_liste_text({"/t/segment_000.mp4", "/t/o'k/segment_001.mp4"}),
            "file '/t/segment_000.mp4'\nfile '/t/o'\\''k/segment_001.mp4'\n");
  const Befehl alt = {"/f", "-y", "-f", "concat", "-safe", "0", "-i", "/t/_concat_list.txt", "-c", "copy",
                      "-movflags", "+faststart", "/h/_rendering_x.mp4"};
  EXPECT_EQ(alter_verbinden_befehl("/f", "/t/_concat_list.txt", "/h/_rendering_x.mp4"), alt);
}

// Makes a packet per time in the given order, without sorting, so a row can also describe decoding
// order.
ffmpeg::Framemd5 listing(const std::vector<std::int64_t>& zeiten, int strom = 0) {
  ffmpeg::Framemd5 l;
  for (std::int64_t t : zeiten) l.pakete.push_back(ffmpeg::Paket{strom, t, t, 1, 100});
  return l;
}

TEST(NahtAuswerten, ZaehltBilderUndUnregelmaessigeAbstaende) {
  struct Fall {
    std::vector<std::int64_t> zeiten;
    std::int64_t erwartet;
    bool ok;
    std::int64_t abweichungen;
  };
  // Count and spacing are judged separately: the third row has even gaps but a frame too few, the
  // fourth has all five frames but a gap of 2002 among gaps of 1001. The scrambled row passes only
  // if the times are put in order before the gaps are taken.
  const std::vector<Fall> faelle = {
      {{0, 1001, 2002, 3003}, 4, true, 0},
      {{0, 1000, 2001, 3001, 4000}, 5, true, 0},       // one tick either way is regular
      {{0, 1001, 2002, 3003}, 5, false, 0},            // a frame missing
      {{0, 1001, 2002, 4004, 5005}, 5, false, 1},      // a doubled interval at a seam
      {{3003, 0, 2002, 1001}, 4, true, 0},             // packets in decoding order
      {{0}, 1, true, 0},
      {{}, 0, true, 0},
  };
  for (const Fall& f : faelle) {
    const NahtBefund b = naht_auswerten(listing(f.zeiten), f.erwartet);
    EXPECT_EQ(b.ok, f.ok);
    EXPECT_EQ(b.bilder, static_cast<std::int64_t>(f.zeiten.size()));
    EXPECT_EQ(b.abweichungen, f.abweichungen);
  }
  // The packet of stream 1 must not count as a frame, or the result would be 3.
  ffmpeg::Framemd5 gemischt = listing({0, 1001});
  gemischt.pakete.push_back(ffmpeg::Paket{1, 0, 5, 1, 1});
  EXPECT_EQ(naht_auswerten(gemischt, 2).bilder, 2);
  // abweichungen is null, not 0, until a listing has been judged.
  EXPECT_EQ(NahtBefund{}.als_json().dump(), R"({"abweichungen":null,"bilder":0,"erwartet":0,"ok":false})");
}

// /bin/false fails without output. That must not look like the empty listing above, which is fine
// when 0 frames are expected, so ok is false and no deviation count is given.
TEST(NahtBefund, GescheiterterLaufOhneAbweichungszahl) {
  const NahtBefund b = naht_befund("/bin/false", "/gibt/es/nicht.mp4", 12);
  EXPECT_FALSE(b.ok);
  EXPECT_EQ(b.bilder, 0);
  EXPECT_EQ(b.erwartet, 12);
  EXPECT_FALSE(b.abweichungen.has_value());
}

// Music takes the music pass; photos belong to the games form and sponsor
// cards and the board logo are rendered by this entry point.
TEST(NichtUnterstuetzt, NurMusikWirdAbgewiesen) {
  using nlohmann::json;
  struct Fall {
    json anfrage;
    std::optional<std::string> grund;
  };
  // Null and an empty object count as no music; a trackId makes the request one for the music
  // pass. In the last row the sponsor card adds no reason of its own.
  const std::vector<Fall> faelle = {
      {json{{"markers", json::array()}}, std::nullopt},
      {json{{"musik", nullptr}}, std::nullopt},
      {json{{"musik", json::object()}}, std::nullopt},
      {json{{"musik", {{"trackId", "t1"}}}}, "Musik"},
      {json{{"fotos", {{"art", "ohne"}, {"vorspann", "a"}}}}, std::nullopt},
      {json{{"fotos", {{"art", "rahmen"}, {"vorspann", "a"}}}}, std::nullopt},
      {json{{"sponsor", {{"vorspann", nullptr}}}}, std::nullopt},
      {json{{"sponsor", {{"tafel", {{"id", "x"}}}}}}, std::nullopt},
      {json{{"sponsor", {{"vorspann", {{"name", "A"}}}}}, {"musik", {{"trackId", "t1"}}}}, "Musik"},
  };
  for (const Fall& f : faelle)
    EXPECT_EQ(nicht_unterstuetzt(einzel_anfrage_lesen(f.anfrage)), f.grund) << f.anfrage.dump();
}

}  // namespace
}  // namespace fieldreel::render
