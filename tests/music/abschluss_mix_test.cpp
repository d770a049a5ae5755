// The final mix through the real ffmpeg: sections as the renderer cuts them
// (H.264 + PCM 48 kHz in .mov, joined by a concat list), the music as an AAC
// M4A on standard input, both curves from files.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "../ffmpeg/clips.hpp"
#include "ffmpeg/ffmpeg_lauf.hpp"
#include "music/abschluss.hpp"
#include "music/kurven.hpp"
#include "mix_testplan.hpp"
#include "musik_medien.hpp"
#include "render_medien.hpp"

namespace fieldreel::musik {
namespace {

namespace fs = std::filesystem;
using test::band_pegel;
using test::block_bei;
using test::datei_inhalt;
using test::ton;
// The two tones lie far apart, so the level of music and match sound can be followed separately in
// the finished mix.
constexpr double MUSIK_HZ = 1000.0;
constexpr double ORIGINAL_HZ = 200.0;
constexpr double LAENGE_S = 12.0;

struct Stoff {
  fs::path liste;
  std::string musik;
};

// Two 6-s sections with a 200-Hz match sound and a 1-kHz music track, made once.
const Stoff& stoff() {
  // A function-local static: the files are made on the first call and reused by later ones.
  static const Stoff s = [] {
    const auto ordner = testclips::ordner() / "mix";
    fs::create_directories(ordner);
    std::string liste;
    for (int i = 0; i < 2; ++i) {
      const auto abschnitt = ordner / ("abschnitt_00" + std::to_string(i) + ".mov");
      testclips::erzeugen({"-f", "lavfi", "-i", "testsrc=size=160x90:rate=25:duration=6", "-f", "lavfi", "-i",
                           "sine=frequency=200:sample_rate=48000:duration=6", "-c:v", "libx264", "-preset",
                           "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "pcm_s16le", "-ar", "48000", "-ac", "2",
                           abschnitt.string()});
      liste += "file '" + abschnitt.string() + "'\n";
    }
    Stoff st;
    st.liste = ordner / "liste.txt";
    std::ofstream(st.liste) << liste;
    const auto musik = ordner / "musik.m4a";
    // The track arrives through a pipe, which cannot seek, so +faststart puts the index ahead of
    // the sound data.
    testclips::erzeugen({"-f", "lavfi", "-i", "sine=frequency=1000:sample_rate=44100:duration=20", "-c:a", "aac",
                         "-b:a", "128k", "-movflags", "+faststart", musik.string()});
    st.musik = datei_inhalt(musik);
    return st;
  }();
  return s;
}

// Two sections of 6 s, music over both.
MixPlan plan_12s() {
  MixPlan p = testplan(LAENGE_S);
  // 150 is 6 s at the clips' 25 frames per second; the second section starts at 6 s.
  p.abschnitte = {{0, 0, 150, 0.0}, {1, 6, 150, 6.0}};
  return p;
}

fs::path mischen(const std::string& name, const MixPlan& plan, const std::vector<Ereignis>& fenster,
                 const MixEinstellungen& e) {
  const Stoff& st = stoff();
  const auto ordner = testclips::ordner() / "mix";
  const auto ziel = ordner / (name + ".mp4");
  const auto k = kurven(plan, fenster, e);
  // Both curve files must be on disk before ffmpeg starts, because the command names them as
  // inputs. Their names are the same for each mix, so a later call overwrites them.
  kurven_schreiben(ordner / "gain_m.f32", ordner / "gain_o.f32", k.musik, k.original);
  ffmpeg::FfmpegAuftrag auftrag;
  auftrag.befehl = abschluss_befehl(testclips::ffmpeg(), st.liste, ordner / "gain_m.f32", ordner / "gain_o.f32",
                                    ziel, plan, Pegel{0, 0}, {{"credit_text", "Musik: Test"}}, "track-1", e);
  auftrag.eingabe_bytes = st.musik;
  const auto ergebnis = ffmpeg::ffmpeg_mit_fortschritt(auftrag);
  // ASSERT cannot be used in a function that returns a value, so after a failure the path is still
  // returned and the caller's checks go on.
  EXPECT_EQ(ergebnis.code, 0) << ffmpeg::fehler_ende(ergebnis.stderr_text);
  // The error output is searched even at exit code 0, so a run that ends normally but printed a
  // known error phrase fails the test too.
  EXPECT_EQ(abschluss_fehler(ergebnis.stderr_text), std::nullopt);
  return ziel;
}

TEST(AbschlussMix, StarkesDuckenImFensterUndStummesOriginalDraussen) {
  const auto e = mix_einstellungen({{"ducking", "stark"}, {"original", "aus"}});
  Ereignis fenster;
  fenster.von = 5;
  fenster.bis = 8;
  const auto video = mischen("stark", plan_12s(), {fenster}, e);

  const auto tags = ffmpeg::ffmpeg_ausgabe({"ffprobe", "-v", "error", "-show_entries", "format_tags=description,comment",
                                            "-of", "default=nw=1", video.string()},
                                           std::chrono::seconds(30));
  EXPECT_NE(tags.ausgabe.find("description=fieldreel-musik:track-1"), std::string::npos) << tags.ausgabe;
  EXPECT_NE(tags.ausgabe.find("comment=Musik: Test"), std::string::npos) << tags.ausgabe;
  const auto proben = testhilfe::proben_zaehlen(video);
  // 12 s at 48000 Hz are 576000 samples. AAC works in frames of 1024 samples, so the sound may run
  // over by less than one frame but must not be short.
  EXPECT_GE(proben, static_cast<std::int64_t>(LAENGE_S * 48000));
  EXPECT_LT(proben, static_cast<std::int64_t>(LAENGE_S * 48000) + 1024);
  EXPECT_TRUE(faststart_ok(datei_inhalt(video)));

  const auto x = ton(video);
  const auto musik = band_pegel(x, MUSIK_HZ);
  const auto original = band_pegel(x, ORIGINAL_HZ);
  // The window runs from 5 to 8 s: 3 s and 11 s lie well outside it and 7 s well inside, clear of
  // the ramps at its edges.
  const double draussen = block_bei(musik, 3.0), drinnen = block_bei(musik, 7.0);
  EXPECT_NEAR(draussen - drinnen, 16.0, 1.0);
  EXPECT_NEAR(block_bei(musik, 11.0), draussen, 1.0);
  // A limit of 5.5 dB between neighbouring blocks means that the 16 dB drop must spread over at
  // least three blocks instead of jumping. The first and last ten blocks are left out; writing b +
  // 10 on the left avoids an unsigned wrap when there are fewer than ten.
  for (std::size_t b = 10; b + 10 < musik.size(); ++b) {
    EXPECT_LE(std::abs(musik[b] - musik[b - 1]), 5 * 1.1) << "block " << b;
  }
  EXPECT_LT(block_bei(original, 3.0), block_bei(original, 7.0) - 40) << "silent outside the window";
  EXPECT_LT(block_bei(original, 11.5), block_bei(original, 7.0) - 40);
  // The match sound is also expected at full level at 0.1 s, long before the window opens, which
  // makes that block the reference.
  EXPECT_NEAR(block_bei(original, 7.0), block_bei(original, 0.1), 1.5) << "full level inside the window";
}

TEST(AbschlussMix, AnkerBleibtUngeducktNachEinemFensterDavor) {
  const auto e = mix_einstellungen({{"ducking", "stark"}});
  auto plan = plan_12s();
  // The window ends at 9.5 s and the first block checked below starts at 9.75 s, so the music has
  // a quarter of a second after the window to be back at full level.
  plan.anker_t_ausgabe = 10.0;
  Ereignis fenster;
  fenster.von = 6.0;
  fenster.bis = 9.5;
  const auto musik = band_pegel(ton(mischen("anker", plan, {fenster}, e)), MUSIK_HZ);
  const double voll = block_bei(musik, 3.0);
  EXPECT_NEAR(voll - block_bei(musik, 8.0), 16.0, 1.0) << "ducked inside the window";
  // Blocks lying wholly from 0.25 s before the anchor to 1 s after it.
  for (double t = 9.75; t + 0.05 <= 11.0 + 1e-9; t += 0.05) {
    // Adding 0.05 repeatedly is inexact; the extra 1e-6 keeps a time just below a block border
    // from selecting the block before it.
    EXPECT_NEAR(block_bei(musik, t + 1e-6), voll, 0.5) << t;
  }
}

// The integrated loudness and the true peak of a file's sound, by ebur128.
std::pair<double, double> lautheit_und_spitze(const fs::path& datei) {
  // The filter reports on the error output, so the encoded result is discarded through the null
  // muxer.
  const auto aus = ffmpeg::ffmpeg_ausgabe({testclips::ffmpeg().string(), "-hide_banner", "-nostats", "-i",
                                           datei.string(), "-vn", "-af", "ebur128=peak=true", "-f", "null", "-"},
                                          std::chrono::seconds(60));
  const auto lufs = lautheit_lesen(aus.fehler);
  // The search runs from the end because the summary comes last; stod then skips the blanks and
  // stops at the unit.
  const auto stelle = aus.fehler.rfind("Peak:");
  EXPECT_TRUE(lufs.has_value() && stelle != std::string::npos) << aus.fehler;
  return {lufs.value_or(0), std::stod(aus.fehler.substr(stelle + 5))};
}

TEST(AbschlussMix, HeisseMusikMitVollerAnhebungBleibtUnterEinemDbtp) {
  const auto ordner = testclips::ordner() / "mix";
  // Called for its side effect: it creates the folder that heiss.m4a is written into.
  stoff();
  const auto heiss = ordner / "heiss.m4a";
  // The fixed seed makes the noise the same on each run, so the measured loudness and peak do not
  // wander.
  testclips::erzeugen({"-f", "lavfi", "-i", "anoisesrc=color=pink:amplitude=1:sample_rate=44100:duration=14:seed=5",
                       "-af", "volume=6dB,alimiter=limit=1:level=0", "-c:a", "aac", "-b:a", "192k", "-movflags",
                       "+faststart", heiss.string()});
  const auto [musik_lufs, musik_spitze] = lautheit_und_spitze(heiss);
  // These two checks guard the premise: with quieter music the peak limit at the end would hold
  // without the limiter doing anything.
  ASSERT_GT(musik_lufs, -11.0) << "the music must be hot";
  ASSERT_GT(musik_spitze, 0.0) << "and peak above full scale";
  const auto e = mix_einstellungen({{"ducking", "leicht"}});
  // An original level of -60 asks for far more lift than is allowed, so the gain must land exactly
  // on the 24 dB cap.
  const Pegel gewinne = pegel(musik_lufs, -60.0, e, musik_spitze);
  ASSERT_DOUBLE_EQ(gewinne.g_original_db, 24.0) << "the match-sound lift at its cap";

  // mischen() mixes with gains of 0 dB, so this test builds its own command with the gains
  // computed above.
  const auto ziel = ordner / "heiss.mp4";
  const auto plan = plan_12s();
  Ereignis fenster;
  fenster.von = 4;
  fenster.bis = 7;
  const auto k = kurven(plan, {fenster}, e);
  kurven_schreiben(ordner / "gain_m.f32", ordner / "gain_o.f32", k.musik, k.original);
  ffmpeg::FfmpegAuftrag auftrag;
  auftrag.befehl = abschluss_befehl(testclips::ffmpeg(), stoff().liste, ordner / "gain_m.f32", ordner / "gain_o.f32",
                                    ziel, plan, gewinne, nullptr, "heiss", e);
  const std::string musik = datei_inhalt(heiss);
  auftrag.eingabe_bytes = musik;
  const auto ergebnis = ffmpeg::ffmpeg_mit_fortschritt(auftrag);
  ASSERT_EQ(ergebnis.code, 0) << ffmpeg::fehler_ende(ergebnis.stderr_text);
  // Measured on the encoded file, because lossy coding can raise peaks above what the limiter let
  // through.
  EXPECT_LE(lautheit_und_spitze(ziel).second, -1.0);
}

}  // namespace
}  // namespace fieldreel::musik
