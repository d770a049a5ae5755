// The upload version of a recording: which sources are repacked and which
// encoded, the rate of a fast source, the names, and real runs on small clips
// (the camera's SEI user data kept, the camera's stream chosen, every second
// frame of a 59.94 fps source taken, cancelling leaves nothing behind).

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>

#include "ffmpeg/render_fehler.hpp"
#include "ffmpeg_hilfe.hpp"
#include "render/upload_fassung.hpp"
#include "render_medien.hpp"

namespace fieldreel::render {
namespace {

namespace fs = std::filesystem;

// Dereferences the lookup directly, so the name must exist: an unknown one yields a null pointer,
// as the p9 test shows. The plan table keeps the address of the result, which therefore has to
// outlive the call.
const UploadProfil& p5() { return *upload_profil("p5"); }
const UploadProfil& p7() { return *upload_profil("p7"); }

// Sound, codec and duration default to plain values, so a table row differs only in what it is
// meant to test. The width is an integer 16:9 division: 1080 lines give 1920, 481 give 855.
ffmpeg::ProbeErgebnis probe(int hoehe, double fps, std::int64_t kbps, const char* codec = "h264") {
  ffmpeg::ProbeErgebnis ergebnis;
  ergebnis.breite = hoehe * 16 / 9;
  ergebnis.hoehe = hoehe;
  ergebnis.fps = fps;
  ergebnis.bitrate_kbps = kbps;
  ergebnis.video_codec = codec;
  ergebnis.ton_codec = "aac";
  ergebnis.hat_ton = true;
  ergebnis.dauer = 10;
  return ergebnis;
}

// Looks at the first occurrence only, so a second -map would go unnoticed. A missing switch and a
// switch at the very end both give an empty string, which is how the plan test expresses that a
// repack has no -vf.
std::string argument_nach(const std::vector<std::string>& befehl, const std::string& schalter) {
  const auto it = std::find(befehl.begin(), befehl.end(), schalter);
  return it == befehl.end() || std::next(it) == befehl.end() ? std::string() : *std::next(it);
}

TEST(UploadFassung, UnbekanntesProfilGibtKeines) { EXPECT_EQ(upload_profil("p9"), nullptr); }

TEST(UploadFassung, VerringerteBildrateTeiltDenGenauenBruch) {
  struct Fall {
    double fps;
    std::optional<ffmpeg::Bruch> erwartet;
    const char* grund;
  };
  // The rate is divided by the smallest whole number that brings it to 30 or below, so frames are
  // dropped evenly: 100 / 3 = 33.3 is still too fast, 100 / 4 = 25 fits. The 1001 denominator has
  // to survive, since a rounded 29.97 would drift from the source's timing. An empty optional
  // means the rate is kept.
  const Fall faelle[] = {
      {60000.0 / 1001, ffmpeg::Bruch{30000, 1001}, "59.94 takes every second frame"},
      {60, ffmpeg::Bruch{30, 1}, "60 halves to 30"},
      {50, ffmpeg::Bruch{25, 1}, "50 halves to 25"},
      {100, ffmpeg::Bruch{25, 1}, "100 needs a divisor of 4"},
      {120000.0 / 1001, ffmpeg::Bruch{30000, 1001}, "119.88 quarters to 29.97"},
      {30, std::nullopt, "30 stays"},
      {30000.0 / 1001, std::nullopt, "29.97 stays"},
      {25, std::nullopt, "25 stays"},
  };
  for (const Fall& fall : faelle) EXPECT_EQ(verringerte_bildrate(fall.fps, 30), fall.erwartet) << fall.grund;
}

TEST(UploadFassung, PlanWaehltUmpackenOderKodieren) {
  struct Fall {
    ffmpeg::ProbeErgebnis probe;
    const UploadProfil* profil;
    bool umgepackt;
    std::string filter;  // -vf of an encode
    const char* grund;
  };
  // A repack needs codec, height, frame rate and bitrate all within the profile; one miss forces
  // an encode. The target height is the smaller of source and profile, made even: 481 lines under
  // p5 become 480. The -2 lets ffmpeg derive an even width that keeps the aspect ratio.
  const Fall faelle[] = {
      {probe(1080, 25, 5000), &p7(), true, "", "1080p 5000 kbit/s fits p7 (≤ 5500)"},
      {probe(1080, 25, 5000), &p5(), false, "scale=-2:720", "p5 encodes 1080 lines to 720"},
      {probe(1080, 25, 6000), &p7(), false, "scale=-2:1080", "6000 kbit/s is too much for p7"},
      {probe(1080, 60000.0 / 1001, 5000), &p7(), false, "scale=-2:1080,fps=30000/1001", "59.94 fps is encoded"},
      {probe(540, 25, 3000, "hevc"), &p5(), false, "scale=-2:540", "HEVC is encoded, never enlarged"},
      {probe(481, 25, 9000), &p5(), false, "scale=-2:480", "the height rounds down to even"},
      {ffmpeg::ProbeErgebnis{}, &p5(), false, "scale=-2:720", "an unknown source is encoded at the profile's height"},
  };
  for (const Fall& fall : faelle) {
    const FassungPlan plan = fassung_plan("/usr/bin/ffmpeg", "/v/Spiel.mp4", "/v/_downscaling_Spiel_HD.mp4",
                                          fall.probe, *fall.profil);
    EXPECT_EQ(plan.umgepackt, fall.umgepackt) << fall.grund;
    EXPECT_EQ(argument_nach(plan.befehl, "-vf"), fall.filter) << fall.grund;
    // Expected for repacks too: without an explicit -map ffmpeg picks the video stream with the
    // highest resolution, not the first.
    EXPECT_EQ(argument_nach(plan.befehl, "-map"), "0:v:0") << fall.grund;
    EXPECT_EQ(plan.befehl.back(), "/v/_downscaling_Spiel_HD.mp4") << fall.grund;
    if (!fall.umgepackt) {
      // Makes libx264 pass on the unregistered user data attached to the decoded frames; an encode
      // would otherwise lose it.
      EXPECT_EQ(argument_nach(plan.befehl, "-udu_sei"), "1") << fall.grund;
    }
  }
}

TEST(UploadFassung, ArbeitsnameVergleichtDenStammAlsText) {
  struct Fall {
    const char* name;
    const char* stamm;
    bool erwartet;
    const char* grund;
  };
  // The accepted form is the prefix, the stem, _HD, an optional number in brackets and .mp4. The
  // stem can hold characters with a meaning in regular expressions, so it has to be compared
  // literally: as a pattern, a+b would also accept aab.
  const Fall faelle[] = {
      {"_downscaling_Spiel_HD.mp4", "Spiel", true, "the first version"},
      {"_DOWNSCALING_spiel_hd (12).MP4", "Spiel", true, "any case, with a number"},
      {"_downscaling_a+b (1)_HD (2).mp4", "a+b (1)", true, "brackets and plus in the stem are text"},
      {"_downscaling_aab (1)_HD.mp4", "a+b (1)", false, "a plus is no repetition"},
      {"_downscaling_Spiel 2_HD.mp4", "Spiel", false, "another recording's stem"},
      {"_downscaling_Spiel_HD ().mp4", "Spiel", false, "no digits"},
      {"_downscaling_Spiel_HD (2x).mp4", "Spiel", false, "not only digits"},
      {"_downscaling_Spiel_HD.mov", "Spiel", false, "another extension"},
      {"Spiel_HD.mp4", "Spiel", false, "no working file"},
  };
  for (const Fall& fall : faelle) EXPECT_EQ(ist_fassung_arbeitsname(fall.name, fall.stamm), fall.erwartet) << fall.grund;
}

TEST(UploadFassung, NameZaehltHoch) {
  const fs::path ordner = testhilfe::neuer_ordner("namen");
  EXPECT_EQ(fassung_name(ordner, "Spiel"), "Spiel_HD.mp4");
  // The temporary stream closes at the end of the statement, so the file exists before the next
  // call. Each expectation builds on the files made before it, and numbering starts at 2 because
  // the unnumbered name counts as the first.
  std::ofstream(ordner / "Spiel_HD.mp4") << "x";
  EXPECT_EQ(fassung_name(ordner, "Spiel"), "Spiel_HD (2).mp4");
  std::ofstream(ordner / "Spiel_HD (2).mp4") << "x";
  EXPECT_EQ(fassung_name(ordner, "Spiel"), "Spiel_HD (3).mp4");
}

// A file that can't be opened reads as an empty string, so a search for the SEI text then fails
// the test instead of passing.
std::string inhalt(const fs::path& datei) {
  std::ifstream ein(datei, std::ios::binary);
  return {std::istreambuf_iterator<char>(ein), {}};
}

// Plain ASCII, because the tests search the raw file for it: H.264 inserts escape bytes only after
// two zero bytes, so the text stays in one piece in the stream.
constexpr const char* SEI_TEXT = "fieldreel-telemetrie-42";

// A 1080p 25 fps recording with sound whose frames carry a user-data SEI.
fs::path sei_aufnahme(const fs::path& ordner) {
  const fs::path quelle = ordner / "Spiel.mp4";
  testhilfe::medien_erzeugen({"-f", "lavfi", "-i", "testsrc2=s=1920x1080:r=25:d=1", "-f", "lavfi", "-i",
                              "sine=f=440:d=1", "-c:v", "libx264", "-preset", "ultrafast", "-b:v", "8000k", "-bsf:v",
                              std::string("h264_metadata=sei_user_data=086f3693-b7b3-4f2c-9653-21492feee5b8+") + SEI_TEXT,
                              "-c:a", "aac", "-shortest", quelle.string()});
  return quelle;
}

TEST(UploadFassung, KodiertAuf720ZeilenUndBehaeltDieSeiDaten) {
  const fs::path ordner = testhilfe::neuer_ordner("sei");
  const fs::path quelle = sei_aufnahme(ordner);
  ASSERT_NE(inhalt(quelle).find(SEI_TEXT), std::string::npos) << "the fixture carries the SEI";
  ffmpeg::ProbeCache proben;
  // Starts below any valid percentage, so the later check for at least 0 also proves that the
  // progress callback ran.
  double zuletzt = -1;
  const FassungErgebnis ergebnis = upload_fassung(ffmpeg::find_ffmpeg({}), proben, quelle, ordner, p5(),
                                                  [&](double prozent) { zuletzt = prozent; }, {});
  EXPECT_EQ(ergebnis.datei, "Spiel_HD.mp4");
  EXPECT_FALSE(ergebnis.umgepackt);
  EXPECT_EQ(ergebnis.hoehe, 720);
  const fs::path fassung = ordner / "Spiel_HD.mp4";
  EXPECT_EQ(proben.probe_quelle(ffmpeg::find_ffmpeg({}), fassung).hoehe, 720);
  EXPECT_NE(inhalt(fassung).find(SEI_TEXT), std::string::npos) << "the camera's user data is kept";
  EXPECT_GE(zuletzt, 0);
  // The version takes over the modification time of its source, although it was written later.
  EXPECT_EQ(fs::last_write_time(fassung), fs::last_write_time(quelle));
  EXPECT_FALSE(fs::exists(ordner / "_downscaling_Spiel_HD.mp4"));
}

TEST(UploadFassung, KodiertDenErstenVideostromAuchNebenEinemGroesseren) {
  const fs::path ordner = testhilfe::neuer_ordner("zwei_stroeme");
  const fs::path quelle = ordner / "Zwei.mkv";
  // Both streams are lower than the 720 lines of p5 and nothing is enlarged, so the output height
  // tells which one was taken: 180 for the first, 360 for the second.
  testhilfe::medien_erzeugen({"-f", "lavfi", "-i", "color=c=red:s=320x180:r=25:d=1", "-f", "lavfi", "-i",
                              "color=c=blue:s=640x360:r=25:d=1", "-map", "0", "-map", "1", "-c:v", "libx264", "-preset",
                              "ultrafast", quelle.string()});
  ffmpeg::ProbeCache proben;
  const FassungErgebnis ergebnis = upload_fassung(ffmpeg::find_ffmpeg({}), proben, quelle, ordner, p5(), {}, {});
  EXPECT_EQ(proben.probe_quelle(ffmpeg::find_ffmpeg({}), ordner / ergebnis.datei).hoehe, 180)
      << "the recording's first stream, not the larger one";
}

TEST(UploadFassung, NimmtVon5994JedesZweiteBild) {
  const fs::path ordner = testhilfe::neuer_ordner("ntsc60");
  const fs::path quelle = ordner / "Schnell.mp4";
  testhilfe::medien_erzeugen({"-f", "lavfi", "-i", "testsrc2=s=320x180:r=60000/1001:d=4", "-c:v", "libx264", "-preset",
                              "ultrafast", quelle.string()});
  ffmpeg::ProbeCache proben;
  const FassungErgebnis ergebnis = upload_fassung(ffmpeg::find_ffmpeg({}), proben, quelle, ordner, p7(), {}, {});
  const std::int64_t bilder = testhilfe::bilder_zaehlen(quelle);
  // Guards the comparison below, which would hold trivially if both counts were 0. The source is
  // counted rather than assumed to have 4 * 59.94, about 240 frames.
  ASSERT_GT(bilder, 0);
  EXPECT_EQ(testhilfe::bilder_zaehlen(ordner / ergebnis.datei), bilder / 2);
}

TEST(UploadFassung, PacktEinePassendeAufnahmeUm) {
  const fs::path ordner = testhilfe::neuer_ordner("umpacken");
  const fs::path quelle = ordner / "Klein.mov";
  testhilfe::medien_erzeugen({"-f", "lavfi", "-i", "testsrc2=s=320x180:r=25:d=1", "-f", "lavfi", "-i", "sine=d=1",
                              "-c:v", "libx264", "-preset", "ultrafast", "-b:v", "500k", "-c:a", "pcm_s16le",
                              quelle.string()});
  ffmpeg::ProbeCache proben;
  const FassungErgebnis ergebnis = upload_fassung(ffmpeg::find_ffmpeg({}), proben, quelle, ordner, p5(), {}, {});
  // Repacking concerns the picture: 180 lines at 25 fps already fit p5, yet the sound is still
  // converted on the way from MOV to MP4.
  EXPECT_TRUE(ergebnis.umgepackt);
  EXPECT_EQ(ergebnis.hoehe, 180);
  EXPECT_EQ(testhilfe::ton_strom(ordner / ergebnis.datei), "aac,44100,1") << "PCM sound becomes AAC";
}

TEST(UploadFassung, AbbruchLaesstKeineArbeitsdatei) {
  const fs::path ordner = testhilfe::neuer_ordner("abbruch");
  const fs::path quelle = sei_aufnahme(ordner);
  ffmpeg::ProbeCache proben;
  try {
    // The last argument is asked whether to stop, and here it says yes from the first question on.
    // The recording is 1080 lines high, so p5 has real encoding work to cancel.
    upload_fassung(ffmpeg::find_ffmpeg({}), proben, quelle, ordner, p5(), {}, [] { return true; });
    // Records the failure without leaving the test, so the checks for leftover files below still
    // run.
    ADD_FAILURE() << "a cancelled version must fail";
  } catch (const ffmpeg::RenderFehler& fehler) {
    EXPECT_EQ(fehler.code, ffmpeg::CODE_ABGEBROCHEN);
  }
  EXPECT_FALSE(fs::exists(ordner / "_downscaling_Spiel_HD.mp4"));
  // The final name must be absent as well, or a cancelled run would look like a finished version
  // and push the next one to number 2.
  EXPECT_FALSE(fs::exists(ordner / "Spiel_HD.mp4"));
}

TEST(UploadFassung, KaputteQuelleIstFassungFehler) {
  const fs::path ordner = testhilfe::neuer_ordner("kaputt");
  std::ofstream(ordner / "Kaputt.mp4") << "kein Video";
  ffmpeg::ProbeCache proben;
  try {
    upload_fassung(ffmpeg::find_ffmpeg({}), proben, ordner / "Kaputt.mp4", ordner, p5(), {}, {});
    ADD_FAILURE() << "a broken source must fail";
  } catch (const ffmpeg::RenderFehler& fehler) {
    // Text under a video name has to arrive as the version's own error code, distinct from the
    // code for a cancelled run, so a caller can tell the two apart.
    EXPECT_EQ(fehler.code, CODE_FASSUNG_FEHLER);
  }
}

}  // namespace
}  // namespace fieldreel::render
