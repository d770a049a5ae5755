// Times the program's photo-card command against its scene-section command,
// both writing 100 frames (4 s at 25 fps) at the same output size, and as a
// second reference the photo card decoding the photo for every frame (the
// looped picture's predecessor). Prints "foto_s <median>", "abschnitt_s
// <median>" and "foto_jedes_bild_s <median>". Used by bench/karten.sh; not a test.
//   karten_zeit FFMPEG FOTO AUFNAHME BREITE HOEHE ORDNER [RUNDEN]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "ffmpeg/ffmpeg_lauf.hpp"
#include "render/abschnitt_befehl.hpp"
#include "render/karten_befehl.hpp"

namespace {

using namespace fieldreel;
using Uhr = std::chrono::steady_clock;
namespace fs = std::filesystem;

// Shared by all three commands, so their times cover the same number of frames; the repeat count
// of the loop filter in main is derived from it too.
constexpr std::int64_t BILDER = 100;

// Works on its own copy, so the caller's order stays. With an even count it returns the upper
// middle value: of 4 times, index 2, the third smallest. An empty list has no element to return;
// main runs at least one round.
double median(std::vector<double> werte) {
  std::sort(werte.begin(), werte.end());
  return werte[werte.size() / 2];
}

// The clock stops before the exit code is looked at, so the time covers the ffmpeg call alone. A
// failed run ends the whole program, which keeps a broken command from entering a median.
double laufzeit_s(const std::vector<std::string>& befehl, const fs::path& ordner) {
  const auto anfang = Uhr::now();
  const ffmpeg::FfmpegAusgabe lauf = ffmpeg::ffmpeg_ausgabe(befehl, std::chrono::minutes(10), ordner);
  const double sekunden = std::chrono::duration<double>(Uhr::now() - anfang).count();
  if (lauf.code != 0) {
    std::fprintf(stderr, "ffmpeg gescheitert: %s\n", lauf.fehler.c_str());
    std::exit(1);
  }
  return sekunden;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 7) {
    std::fprintf(stderr, "Aufruf: karten_zeit FFMPEG FOTO AUFNAHME BREITE HOEHE ORDNER [RUNDEN]\n");
    return 2;
  }
  const fs::path ffmpeg_pfad = argv[1], foto = argv[2], aufnahme = argv[3], ordner = argv[6];
  const long long breite = std::stoll(argv[4]), hoehe = std::stoll(argv[5]);
  const int runden = argc > 7 ? std::max(1, std::stoi(argv[7])) : 3;
  const szenen::Bruch fps(25);
  const std::string stille = render::ton_filter(render::ton_proben(0, BILDER, fps), render::TonQuelle::stille,
                                                render::Blende::nein, 0);

  const render::KartenAusgabe karte{.ffmpeg = ffmpeg_pfad, .n = BILDER, .fps = fps, .breite = breite,
                                    .hoehe = hoehe, .ziel = ordner / "abschnitt_000.mov", .ton = stille};
  const std::vector<std::string> foto_befehl = render::foto_befehl(foto, karte);

  std::vector<std::string> jedes_bild = foto_befehl;
  // Points at the argument after "-filter_complex", the filter graph itself. It has to be used
  // before the insert below, which may move the vector's elements.
  const auto graph = std::find(jedes_bild.begin(), jedes_bild.end(), "-filter_complex") + 1;
  // Has to match the text in the photo command's graph character by character: 99 repeats plus the
  // first picture give 100 frames. If it is not found, erase throws std::out_of_range and nothing
  // is timed.
  const std::string schleife = "loop=loop=" + std::to_string(BILDER - 1) + ":size=1,";
  graph->erase(graph->find(schleife), schleife.size());
  jedes_bild.insert(jedes_bild.begin() + 2, {"-loop", "1"});

  render::AbschnittAngaben abschnitt;
  abschnitt.ffmpeg = ffmpeg_pfad;
  abschnitt.quelle = aufnahme;
  abschnitt.k = 50;
  abschnitt.n = BILDER;
  abschnitt.fps = fps;
  abschnitt.video_filter = "[vq]scale=" + std::to_string(breite) + ":" + std::to_string(hoehe) + "[vout]";
  abschnitt.ton = render::ton_filter(render::ton_proben(0, BILDER, fps), render::TonQuelle::quelle,
                                     render::Blende::ja, 0);
  abschnitt.ziel = ordner / "abschnitt_001.mov";
  const std::vector<std::string> abschnitt_befehl = render::abschnitt_befehl(abschnitt);

  std::vector<double> foto_s, abschnitt_s, jedes_bild_s;
  // The commands take turns within a round, so a slow change in the machine's load falls on all
  // three alike.
  for (int i = 0; i < runden; ++i) {
    foto_s.push_back(laufzeit_s(foto_befehl, ordner));
    abschnitt_s.push_back(laufzeit_s(abschnitt_befehl, ordner));
    jedes_bild_s.push_back(laufzeit_s(jedes_bild, ordner));
  }
  std::printf("foto_s %.3f\nabschnitt_s %.3f\nfoto_jedes_bild_s %.3f\n", median(foto_s), median(abschnitt_s),
              median(jedes_bild_s));
  return 0;
}
