// The export with credits and the share copy through the real ffmpeg, on small
// clips encoded the way the render encodes its highlight videos.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>

#include "ffmpeg/ffmpeg_lauf.hpp"
#include "ffmpeg/render_fehler.hpp"
#include "ffmpeg_hilfe.hpp"
#include "render/abschnitt_befehl.hpp"
#include "render/arbeitsordner.hpp"
#include "render/export_abspann.hpp"
#include "render/teilen_kopie.hpp"
#include "render_medien.hpp"

namespace fieldreel::render {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

fs::path ffmpeg_programm() { return ffmpeg::find_ffmpeg({}); }

// A clip as a highlight video comes out of the render: the section encoding,
// AAC at 48 kHz stereo, index at the front.
void highlight_machen(const fs::path& ziel, const std::string& bild, bool mit_ton) {
  std::vector<std::string> args = {"-f", "lavfi", "-i", bild};
  if (mit_ton) args.insert(args.end(), {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000:duration=3"});
  args.insert(args.end(), X264_OPTIONEN.begin(), X264_OPTIONEN.end());
  if (mit_ton) args.insert(args.end(), {"-c:a", "aac", "-b:a", "192k", "-ar", "48000", "-ac", "2", "-shortest"});
  args.insert(args.end(), {"-movflags", "+faststart", ziel.string()});
  testhilfe::medien_erzeugen(args);
}

constexpr double AAC_BILD_S = 1024.0 / 48000;

// Picture and sound of the export end together, within one AAC frame, and
// the sound is not cut short anywhere (the decoded samples fill the picture).
void pruefe_enden(const fs::path& video, double dauer_s) {
  const double bild_s = testhilfe::strom_dauer_s(video, "v");
  const double ton_s = testhilfe::strom_dauer_s(video, "a");
  EXPECT_NEAR(bild_s, dauer_s, 1e-6);
  EXPECT_NEAR(ton_s, bild_s, AAC_BILD_S + 1e-6) << ton_s;
  const std::int64_t proben = testhilfe::proben_zaehlen(video);
  EXPECT_GE(proben, static_cast<std::int64_t>(dauer_s * 48000)) << proben;
  EXPECT_LT(proben, static_cast<std::int64_t>(dauer_s * 48000) + 3 * 1024) << proben;
}

json credit() {
  return json{{"titel", "Sunrise"},       {"kuenstler", "Band"},         {"quelle_name", "Archiv"},
              {"lizenz_kurz", "CC BY 4.0"}, {"lizenz_url", "https://x.org"}, {"credit_text", "Sunrise von Band"}};
}

struct Export {
  fs::path ziel;
  std::vector<double> fortschritt;
};

Export exportieren(const fs::path& quelle, const fs::path& ordner, ffmpeg::ProbeCache& proben) {
  const ExportUmgebung umgebung{ffmpeg_programm(), ordner / "arbeit", SchriftQuelle::system({})};
  Export ergebnis;
  Rueckmeldung rueckmeldung;
  rueckmeldung.fortschritt = [&](double p) { ergebnis.fortschritt.push_back(p); };
  ergebnis.ziel = export_mit_abspann(umgebung, proben, quelle, ordner / "Export" / "Ergebnis.mp4", credit(),
                                     std::nullopt, rueckmeldung);
  return ergebnis;
}

// The result is exactly 4 s longer, its sound ends with its picture (within
// one AAC frame), it was joined by copying (the video's frames are unchanged),
// and neither a working file nor the private folder stays.
TEST(ExportMitAbspann, SchnellerJoinBildUndTonEndenZusammen) {
  const fs::path ordner = testhilfe::neuer_ordner("export_schnell");
  const fs::path quelle = ordner / "It's a Highlight.mp4";
  highlight_machen(quelle, "testsrc2=size=320x180:rate=25:duration=3", true);
  ffmpeg::ProbeCache proben;
  const Export e = exportieren(quelle, ordner, proben);

  ASSERT_TRUE(fs::is_regular_file(e.ziel));
  EXPECT_EQ(testhilfe::bilder_zaehlen(e.ziel), 75 + 100);
  pruefe_enden(e.ziel, 7.0);
  EXPECT_TRUE(testhilfe::beginnt_mit_bildern_von(e.ziel, quelle)) << "the video was encoded again";
  EXPECT_EQ(e.fortschritt, (std::vector<double>{0, 20, 99, 100}));
  EXPECT_EQ(testhilfe::ton_strom(e.ziel), "aac,48000,2");
  EXPECT_FALSE(fs::exists(ordner / "Export" / "_rendering_Ergebnis.mp4"));
  EXPECT_TRUE(fs::is_empty(ordner / "arbeit"));
}

// A path with a line break cannot stand in the concat list: the slow join
// makes the export, with the same lengths. A silent video stays silent.
TEST(ExportMitAbspann, ZeilenumbruchImNamenNimmtDenLangsamenWeg) {
  const fs::path ordner = testhilfe::neuer_ordner("export_langsam");
  const fs::path quelle = ordner / "Zeile\nfile 'x.mp4'.mp4";
  highlight_machen(quelle, "testsrc2=size=320x180:rate=25:duration=2", true);
  ffmpeg::ProbeCache proben;
  const Export e = exportieren(quelle, ordner, proben);
  EXPECT_EQ(testhilfe::bilder_zaehlen(e.ziel), 50 + 100);
  pruefe_enden(e.ziel, 6.0);
  EXPECT_FALSE(testhilfe::beginnt_mit_bildern_von(e.ziel, quelle)) << "copied although the list cannot name it";

  const fs::path stumm = ordner / "Stumm.mp4";
  highlight_machen(stumm, "testsrc2=size=320x180:rate=30000/1001:duration=1", false);
  const Export s = exportieren(stumm, ordner, proben);
  EXPECT_EQ(testhilfe::bilder_zaehlen(s.ziel), 30 + 120);
  EXPECT_EQ(testhilfe::proben_zaehlen(s.ziel), -1);
}

TEST(ExportMitAbspann, OhneNennungEntstehtNichts) {
  const fs::path ordner = testhilfe::neuer_ordner("export_ohne");
  const fs::path quelle = ordner / "Video.mp4";
  highlight_machen(quelle, "testsrc2=size=320x180:rate=25:duration=1", true);
  ffmpeg::ProbeCache proben;
  const ExportUmgebung umgebung{ffmpeg_programm(), ordner / "arbeit", SchriftQuelle::system({})};
  try {
    export_mit_abspann(umgebung, proben, quelle, ordner / "Export" / "E.mp4", json{{"titel", "x"}}, std::nullopt, {});
    ADD_FAILURE() << "exported without credit";
  } catch (const ffmpeg::RenderFehler& fehler) {
    EXPECT_EQ(fehler.code, "musik_nennung");
  }
  EXPECT_FALSE(fs::exists(ordner / "Export"));
}

// An export killed after its card was built leaves its card folder behind; the
// start-up clean-up knows it as that of an ended process and removes it once
// it is old enough, as it does with a render's working folder.
TEST(ExportMitAbspann, KartenOrdnerEinesGetoetetenExportsRaeumtDerStartAuf) {
  const fs::path ordner = testhilfe::neuer_ordner("export_getoetet");
  const fs::path quelle = ordner / "Video.mp4";
  highlight_machen(quelle, "testsrc2=size=320x180:rate=25:duration=1", true);
  const fs::path arbeit = ordner / "arbeit";
  const pid_t kind = ::fork();
  ASSERT_GE(kind, 0);
  if (kind == 0) {
    ffmpeg::ProbeCache proben;
    Rueckmeldung rueckmeldung;
    // The process ends as a kill would end it: no unwinding, nothing removed.
    rueckmeldung.fortschritt = [](double prozent) {
      if (prozent >= 20) ::_exit(0);
    };
    try {
      export_mit_abspann({ffmpeg_programm(), arbeit, SchriftQuelle::system({})}, proben, quelle,
                         ordner / "Export" / "E.mp4", credit(), std::nullopt, rueckmeldung);
    } catch (...) {
    }
    ::_exit(1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(kind, &status, 0), kind);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the export did not reach its card";
  std::vector<fs::path> reste;
  for (const fs::directory_entry& eintrag : fs::directory_iterator(arbeit)) reste.push_back(eintrag.path());
  ASSERT_EQ(reste.size(), 1u);
  const auto jetzt = fs::file_time_type::clock::now();
  EXPECT_EQ(raeume_alte_arbeitsordner(arbeit, ARBEITSORDNER_MAX_ALTER_S, jetzt), 0u) << "young: a failure's findings";
  fs::last_write_time(reste.front(), jetzt - std::chrono::hours(48));
  EXPECT_EQ(raeume_alte_arbeitsordner(arbeit, ARBEITSORDNER_MAX_ALTER_S, jetzt), 1u);
  EXPECT_TRUE(fs::is_empty(arbeit));
}

// The share copy: a 2160-line video is encoded to 1080 lines, a 1080-line MP4
// only repacked (its pictures unchanged), a 720-line MOV encoded to ".mp4" at 720.
TEST(TeilenKopie, KodiertNurWasNichtPasst) {
  const fs::path ordner = testhilfe::neuer_ordner("teilen");
  const fs::path ziel_ordner = ordner / "ziel";
  fs::create_directories(ziel_ordner);
  struct Fall {
    std::string name, groesse;
    int hoehe;
    bool umgepackt;
  };
  const std::vector<Fall> faelle{{"Gross.mp4", "3840x2160", 1080, false},
                                 {"Voll.mp4", "1920x1080", 1080, true},
                                 {"Klein.mov", "1280x720", 720, false}};
  ffmpeg::ProbeCache proben;
  for (const Fall& fall : faelle) {
    SCOPED_TRACE(fall.name);
    const fs::path quelle = ordner / fall.name;
    testhilfe::medien_erzeugen({"-f", "lavfi", "-i", "testsrc2=size=" + fall.groesse + ":rate=5:duration=0.4", "-f",
                                "lavfi", "-i", "sine=sample_rate=48000:duration=0.4", "-c:v", "libx264", "-preset",
                                "ultrafast", "-c:a", "aac", "-shortest", quelle.string()});
    const fs::path kopie = teilen_kopie(ffmpeg_programm(), proben, quelle, ziel_ordner, {});
    EXPECT_EQ(kopie, ziel_ordner / (quelle.stem().string() + ".mp4"));
    const ffmpeg::ProbeErgebnis probe = proben.probe_quelle(ffmpeg_programm(), kopie);
    EXPECT_EQ(probe.hoehe, fall.hoehe);
    EXPECT_EQ(testhilfe::bild_pruefsummen(kopie) == testhilfe::bild_pruefsummen(quelle), fall.umgepackt);
    EXPECT_FALSE(fs::exists(ziel_ordner / ("_teilen_" + kopie.filename().string())));
  }
}

// A copy whose name is its own source would overwrite the video while reading it.
TEST(TeilenKopie, ZielGleichQuelleWirdAbgelehnt) {
  const fs::path ordner = testhilfe::neuer_ordner("teilen_selbst");
  const fs::path quelle = ordner / "Selbst.mp4";
  highlight_machen(quelle, "testsrc2=size=320x180:rate=25:duration=1", true);
  std::ifstream lesen(quelle, std::ios::binary);
  const std::string vorher((std::istreambuf_iterator<char>(lesen)), {});
  ffmpeg::ProbeCache proben;
  for (const fs::path& ziel_ordner : {ordner, ordner / "." / ".." / ordner.filename()}) {
    try {
      teilen_kopie(ffmpeg_programm(), proben, quelle, ziel_ordner, {});
      ADD_FAILURE() << "copied onto its source";
    } catch (const ffmpeg::RenderFehler& fehler) {
      EXPECT_EQ(fehler.text, TEILEN_AUF_QUELLE_TEXT);
    }
  }
  std::ifstream nochmal(quelle, std::ios::binary);
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(nochmal)), {}), vorher);
}

}  // namespace
}  // namespace fieldreel::render
