// The attempts of the final pass: where the extra encoder options go, the log
// lines of a too loud result, the working name of each retry, the last good
// result standing when a retry fails, and the error code of a broken music
// stream taking precedence over ffmpeg's exit code.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <span>

#include "../ffmpeg/clips.hpp"
#include "ffmpeg/ffmpeg_lauf.hpp"
#include "ffmpeg/render_fehler.hpp"
#include "music/abschluss.hpp"
#include "music/abschluss_versuche.hpp"
#include "music/kurven.hpp"
#include "music/true_peak.hpp"
#include "mix_testplan.hpp"
#include "musik_medien.hpp"

namespace fieldreel::musik {
namespace {

namespace fs = std::filesystem;
using Zeilen = std::vector<std::string>;

TEST(MitZusatz, OptionenStehenDirektNachDemWertVonBa) {
  // An option and its value, which must be inserted together and in this order.
  const std::array<std::string_view, 2> zusatz{"-aac_tns", "0"};
  struct Fall {
    const char* name;
    Zeilen befehl;
    Zeilen erwartet;
  };
  // Without a usable -b:a the options go before the last argument, normally the output file,
  // because ffmpeg applies options to the file that follows them. In the third case -b:a is itself
  // the last argument and has no value, so it counts as absent and the options land in front of
  // it.
  const std::vector<Fall> faelle = {
      {"nach dem Wert", {"ffmpeg", "-c:a", "aac", "-b:a", "192k", "-movflags", "+faststart", "ziel.mp4"},
       {"ffmpeg", "-c:a", "aac", "-b:a", "192k", "-aac_tns", "0", "-movflags", "+faststart", "ziel.mp4"}},
      {"ohne -b:a vor dem letzten", {"ffmpeg", "-i", "x", "ziel.mp4"}, {"ffmpeg", "-i", "x", "-aac_tns", "0", "ziel.mp4"}},
      {"-b:a ohne Wert", {"ffmpeg", "-i", "x", "-b:a"}, {"ffmpeg", "-i", "x", "-aac_tns", "0", "-b:a"}},
  };
  for (const Fall& f : faelle) EXPECT_EQ(mit_zusatz(f.befehl, zusatz), f.erwartet) << f.name;
  EXPECT_EQ(mit_zusatz({"ffmpeg", "ziel.mp4"}, {}), (Zeilen{"ffmpeg", "ziel.mp4"}));
}

// The attempt number goes behind the _rendering_ prefix, so retries still carry the prefix that
// arbeitsnamen() searches for. The first attempt uses the target name itself.
TEST(VersuchZiel, JederWiederholteVersuchHatSeinenArbeitsnamen) {
  const fs::path ziel = "/h/_rendering_Spiel.mp4";
  EXPECT_EQ(versuch_ziel(ziel, 1), ziel);
  EXPECT_EQ(versuch_ziel(ziel, 2), fs::path("/h/_rendering_versuch2_Spiel.mp4"));
  EXPECT_EQ(versuch_ziel(ziel, 3), fs::path("/h/_rendering_versuch3_Spiel.mp4"));
}

constexpr double LAENGE_S = 3.0;

// One 3-s section as the renderer cuts it, its concat list, the curves and an
// ffmpeg stand-in that writes each call's arguments into aufrufe.txt before
// running the real ffmpeg.
struct Werkbank {
  fs::path ordner;
  fs::path abschnitt;
  fs::path liste;
  fs::path ffmpeg;
  fs::path ziel;
  // Points to the object that raster_musik returns by reference; the bench does not own it.
  const test::RasterMusik* musik = nullptr;

  explicit Werkbank(const std::string& name) {
    ordner = testclips::ordner() / ("versuche_" + name);
    fs::create_directories(ordner);
    abschnitt = ordner / "abschnitt_000.mov";
    testclips::erzeugen({"-f", "lavfi", "-i", "testsrc=size=160x90:rate=25:duration=3", "-f", "lavfi", "-i",
                         "sine=frequency=200:sample_rate=48000:duration=3", "-c:v", "libx264", "-preset",
                         "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "pcm_s16le", "-ar", "48000", "-ac", "2",
                         abschnitt.string()});
    liste = ordner / "liste.txt";
    std::ofstream(liste) << "file '" << abschnitt.string() << "'\n";
    ffmpeg = ordner / "ffmpeg_mitschrift";
    // printf repeats its format for each argument, giving one argument per line, and ---- closes
    // the call. exec hands the music on standard input and the exit code straight through.
    std::ofstream(ffmpeg) << "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" << (ordner / "aufrufe.txt").string()
                          << "'\necho ---- >> '" << (ordner / "aufrufe.txt").string() << "'\nexec '"
                          << testclips::ffmpeg().string() << "' \"$@\"\n";
    fs::permissions(ffmpeg, fs::perms::owner_all);
    ziel = ordner / "_rendering_Spiel.mp4";
    musik = &test::raster_musik(4.0);
  }

  // The returned order keeps a reference to protokoll, so the list must outlive it. The curve
  // files are written here as well, before any attempt reads them.
  Versuchsauftrag auftrag(SpitzenMessung messen, Zeilen& protokoll) const {
    MixPlan plan = testplan(LAENGE_S);
    // 75 is 3 s at 25 frames per second.
    plan.abschnitte = {{0, 0, 75, 0.0}};
    const MixEinstellungen e = mix_einstellungen();
    const Kurven k = kurven(plan, {}, e);
    kurven_schreiben(ordner / "gain_m.f32", ordner / "gain_o.f32", k.musik, k.original);
    return {.befehl = abschluss_befehl(ffmpeg, liste, ordner / "gain_m.f32", ordner / "gain_o.f32", ziel, plan,
                                       Pegel{}, nlohmann::json::object(), "track-1", e),
            .ziel = ziel,
            .musik = musik->bytes,
            .dauer_s = LAENGE_S,
            .arbeitsordner = ordner,
            .messen = std::move(messen),
            .protokollieren = [&protokoll](std::string_view zeile) { protokoll.emplace_back(zeile); }};
  }

  // The arguments of each ffmpeg call, in order.
  std::vector<Zeilen> aufrufe() const {
    // Starts with one open list, and each ---- opens the next, so the last one is left empty and
    // is dropped below. Three calls give four lists and then three; a missing file gives none.
    std::vector<Zeilen> alle(1);
    std::ifstream datei(ordner / "aufrufe.txt");
    for (std::string zeile; std::getline(datei, zeile);) {
      if (zeile == "----") {
        alle.emplace_back();
      } else {
        alle.back().push_back(zeile);
      }
    }
    alle.pop_back();
    return alle;
  }

  // The files in the folder whose name begins with the working prefix.
  Zeilen arbeitsnamen() const {
    Zeilen namen;
    for (const auto& eintrag : fs::directory_iterator(ordner)) {
      const std::string name = eintrag.path().filename().string();
      if (name.starts_with("_rendering_")) namen.push_back(name);
    }
    // The directory iterator promises no order, so the names are sorted before they are compared.
    std::sort(namen.begin(), namen.end());
    return namen;
  }
};

// The two arguments after "-b:a" and its value, and the output argument.
Zeilen nach_ba(const Zeilen& aufruf) {
  const auto ba = std::find(aufruf.begin(), aufruf.end(), "-b:a");
  // At least four arguments must remain from -b:a on, or the accesses up to ba + 3 would run past
  // the end.
  if (ba == aufruf.end() || aufruf.end() - ba < 4) return {};
  return {*(ba + 1), *(ba + 2), *(ba + 3), aufruf.back()};
}

TEST(AbschlussVersuche, ZuLautDreimalKodiertUndDasDritteBleibt) {
  const Werkbank w("dreimal");
  Zeilen protokoll;
  int messungen = 0;
  // -0.4 lies above the limit of -1.0 at each measurement, so all the attempts are used up.
  abschluss_versuche(w.auftrag([&](const fs::path& datei) -> std::optional<double> {
                                 // Retries are encoded under their own working names but measured
                                 // under the target name, so a finished retry must have taken its
                                 // place before it is measured.
                                 EXPECT_EQ(datei, w.ziel);
                                 ++messungen;
                                 return -0.4;
                               },
                               protokoll));
  EXPECT_EQ(messungen, 3);
  const auto aufrufe = w.aufrufe();
  ASSERT_EQ(aufrufe.size(), 3u);
  // The expected names go through the same path conversion as the command's output argument,
  // otherwise the comparison could fail on spelling alone.
  const std::string ziel = ffmpeg::ffmpeg_pfad(w.ziel);
  const std::string ziel2 = ffmpeg::ffmpeg_pfad(w.ordner / "_rendering_versuch2_Spiel.mp4");
  const std::string ziel3 = ffmpeg::ffmpeg_pfad(w.ordner / "_rendering_versuch3_Spiel.mp4");
  EXPECT_EQ(nach_ba(aufrufe[0]), (Zeilen{"192k", "-movflags", "+faststart", ziel}));
  EXPECT_EQ(nach_ba(aufrufe[1]), (Zeilen{"192k", "-aac_tns", "0", ziel2}));
  EXPECT_EQ(nach_ba(aufrufe[2]), (Zeilen{"192k", "-aac_coder", "fast", ziel3}));
  for (const auto& aufruf : aufrufe) {
    // The address comparison picks out the first call, which has the plain length; the retries are
    // two arguments longer.
    EXPECT_EQ(aufruf.size(), aufrufe[0].size() + (&aufruf == &aufrufe[0] ? 0 : 2)) << "only the two options added";
  }
  // The first two lines announce another attempt and name the encoding that was too loud; the
  // third accepts the result, as no attempt is left.
  EXPECT_EQ(protokoll,
            (Zeilen{"Zusammenschnitt: True Peak -0.4 dBTP ueber -1.0 (Kodierung Standard) - neuer Versuch",
                    "Zusammenschnitt: True Peak -0.4 dBTP ueber -1.0 (Kodierung -aac_tns 0) - neuer Versuch",
                    "Zusammenschnitt: True Peak -0.4 dBTP bleibt ueber der Grenze"}));
  // A leftover working file of a retry would show up here as a second name.
  EXPECT_EQ(w.arbeitsnamen(), (Zeilen{"_rendering_Spiel.mp4"}));
  EXPECT_TRUE(faststart_ok(test::datei_inhalt(w.ziel)));
}

TEST(AbschlussVersuche, LeiseGenugOderUnmessbarBleibtEsBeimErsten) {
  // Exactly -1.0 still counts as quiet enough, and a missing measurement does not cause a retry.
  for (const std::optional<double> spitze : {std::optional<double>(-1.0), std::optional<double>(-3.2),
                                             std::optional<double>()}) {
    // The value is part of the folder name, so the three rounds do not share a call log; the
    // missing one becomes 0.
    const Werkbank w("einmal" + std::to_string(spitze.value_or(0)));
    Zeilen protokoll;
    abschluss_versuche(w.auftrag([&](const fs::path&) { return spitze; }, protokoll));
    EXPECT_EQ(w.aufrufe().size(), 1u);
    EXPECT_TRUE(protokoll.empty());
    EXPECT_EQ(w.arbeitsnamen(), (Zeilen{"_rendering_Spiel.mp4"}));
  }
}

// The file behind a path: each attempt writes a file of its own.
ino_t datei_nummer(const fs::path& pfad) {
  // A rename within a file system keeps the inode number, so it tells which attempt's file stands
  // under the target name. 0 means that the file could not be examined.
  struct stat angaben {};
  return ::stat(pfad.c_str(), &angaben) == 0 ? angaben.st_ino : 0;
}

TEST(AbschlussVersuche, ScheitertDerDritteVersuchBleibtDerZweite) {
  const Werkbank w("dritter_scheitert");
  Zeilen protokoll;
  std::vector<ino_t> gemessen;
  std::string zweites;
  abschluss_versuche(w.auftrag(
      [&](const fs::path& datei) -> std::optional<double> {
        gemessen.push_back(datei_nummer(datei));
        // The number was just added, so size 2 means the second measurement. The content is saved
        // before the section is removed, for the comparison at the end.
        if (gemessen.size() == 2) {
          zweites = test::datei_inhalt(datei);
          // After the second result the joined section vanishes: the third run cannot read it.
          fs::remove(w.abschnitt);
        }
        // Still too loud, which is what makes the third attempt start at all.
        return +0.3;
      },
      protokoll));
  ASSERT_EQ(gemessen.size(), 2u);
  EXPECT_NE(gemessen[0], gemessen[1]) << "the second attempt wrote a file of its own";
  EXPECT_EQ(datei_nummer(w.ziel), gemessen[1]) << "the second result is the one that stands";
  EXPECT_TRUE(test::datei_inhalt(w.ziel) == zweites) << "unchanged since it was measured";
  EXPECT_EQ(w.aufrufe().size(), 3u);
  EXPECT_EQ(w.arbeitsnamen(), (Zeilen{"_rendering_Spiel.mp4"})) << "the failed retry left nothing";
  ASSERT_EQ(protokoll.size(), 3u);
  EXPECT_EQ(protokoll[1], "Zusammenschnitt: True Peak +0.3 dBTP ueber -1.0 (Kodierung -aac_tns 0) - neuer Versuch");
  // The exit code depends on ffmpeg, so just the text before and after it is compared.
  EXPECT_TRUE(protokoll[2].starts_with(
      "Zusammenschnitt: Versuch 3 (Kodierung -aac_coder fast) gescheitert (render_fehler: ffmpeg-Fehler (Code "))
      << protokoll[2];
  EXPECT_TRUE(protokoll[2].ends_with(") - das Ergebnis von Versuch 2 bleibt")) << protokoll[2];
}

TEST(AbschlussVersuche, ScheitertDerErsteVersuchBleibtNichtsUndDerFehlerGilt) {
  const Werkbank w("erster_scheitert");
  // With the section gone before the first attempt, there is no earlier result to fall back on, so
  // the error must reach the caller.
  fs::remove(w.abschnitt);
  Zeilen protokoll;
  int messungen = 0;
  try {
    // The comma operator counts the call and then yields the peak value.
    abschluss_versuche(w.auftrag([&](const fs::path&) { return ++messungen, std::optional<double>(0.0); }, protokoll));
    FAIL() << "a failed first attempt fails the step";
  } catch (const ffmpeg::RenderFehler& fehler) {
    EXPECT_EQ(fehler.code, ffmpeg::CODE_RENDER_FEHLER);
    EXPECT_TRUE(fehler.text.starts_with("ffmpeg-Fehler (Code ")) << fehler.text;
  }
  // A failed run must not be measured.
  EXPECT_EQ(messungen, 0);
}

// A 30-s track cut off inside its index, or just after it, makes ffmpeg exit
// with an error; the error output names the cause, which is the job's error code.
TEST(AbschlussVersuche, AbgeschnitteneMusikGibtDenCodeDerFehlerausgabe) {
  const Werkbank w("abgeschnitten");
  const std::string& ganz = test::raster_musik(30.0).bytes;
  // Top-level boxes: ftyp, then moov (faststart), then mdat.
  const auto gross = [&](std::size_t stelle) {
    std::uint32_t wert = 0;
    for (int i = 0; i < 4; ++i) wert = (wert << 8) | static_cast<unsigned char>(ganz[stelle + i]);
    return static_cast<std::size_t>(wert);
  };
  // The first box starts at 0, so its size is also the position of the second.
  const std::size_t moov = gross(0);
  // The type follows the four size bytes. Should the track be laid out differently, the cuts below
  // would hit the wrong places, so the test stops here.
  ASSERT_EQ(ganz.substr(moov + 4, 4), "moov");
  const std::size_t moov_ende = moov + gross(moov);
  struct Fall {
    const char* name;
    std::size_t laenge;
    const char* code;
  };
  // With moov at 32 and 1000 bytes long, the cuts would fall at 532, inside the index, and at
  // 1096, where the index is whole but hardly any sound data follows.
  for (const Fall& f : {Fall{"im Index", moov + gross(moov) / 2, "musik_lesefehler"},
                        Fall{"kurz nach dem Index", moov_ende + 64, "musik_unvollstaendig"}}) {
    const std::string teil = ganz.substr(0, f.laenge);
    Zeilen protokoll;
    // -5.0 is well below the limit, so loudness cannot cause a retry here and the outcome rests on
    // the ffmpeg run.
    Versuchsauftrag auftrag = w.auftrag([](const fs::path&) { return std::optional<double>(-5.0); }, protokoll);
    auftrag.musik = teil;
    try {
      abschluss_versuche(auftrag);
      // ADD_FAILURE lets the loop go on to the next cut, where FAIL would leave the test.
      ADD_FAILURE() << f.name << ": the cut-off music was accepted";
    } catch (const ffmpeg::RenderFehler& fehler) {
      EXPECT_EQ(fehler.code, f.code) << f.name << ": " << fehler.text;
    }
  }
}

}  // namespace
}  // namespace fieldreel::musik
