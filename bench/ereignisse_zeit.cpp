// Times ereignisse_quelle over 20 sections of 10 s spread over a recording,
// and as the reference the bare reads of the same spans with the same ffmpeg
// command written to /dev/null. Prints "ereignisse_s <median>" and
// "referenz_s <median>". Used by bench/ereignisse.sh; not a test.
//   ereignisse_zeit FFMPEG AUFNAHME DAUER_S [RUNDEN]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "ffmpeg/ffmpeg_lauf.hpp"
#include "music/ereignisse.hpp"

namespace {

using namespace fieldreel;
using Uhr = std::chrono::steady_clock;

constexpr int ABSCHNITTE = 20;
constexpr std::int64_t BILDER_JE_ABSCHNITT = 250;  // 10 s at 25 fps

szenen::SzenenObjekt abschnitte_ueber(double dauer_s) {
  szenen::SzenenObjekt s;
  s.dauer = dauer_s;
  const double abstand_s = (dauer_s - 20.0) / ABSCHNITTE;
  for (int i = 0; i < ABSCHNITTE; ++i) {
    szenen::Abschnitt a;
    a.i = i;
    a.s_bild = static_cast<std::int64_t>((5.0 + i * abstand_s) * 25);
    a.e_bild = a.s_bild + BILDER_JE_ABSCHNITT;
    a.S = szenen::Bruch(a.s_bild, 25);
    a.E = szenen::Bruch(a.e_bild, 25);
    s.abschnitte.push_back(a);
  }
  return s;
}

double median(std::vector<double> werte) {
  std::sort(werte.begin(), werte.end());
  return werte[werte.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "Aufruf: ereignisse_zeit FFMPEG AUFNAHME DAUER_S [RUNDEN]\n");
    return 2;
  }
  const std::filesystem::path ffmpeg = argv[1], aufnahme = argv[2];
  const double dauer_s = std::stod(argv[3]);
  const int runden = argc > 4 ? std::max(1, std::stoi(argv[4])) : 1;
  const auto szenen = abschnitte_ueber(dauer_s);
  const auto e = musik::mix_einstellungen();
  const double rand_s = e.lese_rand_s;

  std::vector<double> ereignisse_s, referenz_s;
  std::size_t gefunden = 0;
  for (int r = 0; r < runden; ++r) {
    auto anfang = Uhr::now();
    for (const auto& a : szenen.abschnitte) {
      auto befehl = musik::ton_lesen_befehl(ffmpeg, aufnahme, std::max(0.0, a.S.als_double() - rand_s),
                                            std::min(dauer_s, a.E.als_double() + rand_s), e.pcm_rate);
      // The same command writing to /dev/null, which ffmpeg would not overwrite without "-y".
      befehl.back() = "-y";
      befehl.push_back("/dev/null");
      if (ffmpeg::ffmpeg_ausgabe(befehl, std::chrono::seconds(120)).code != 0) {
        std::fprintf(stderr, "ffmpeg konnte den Ton nicht lesen\n");
        return 1;
      }
    }
    referenz_s.push_back(std::chrono::duration<double>(Uhr::now() - anfang).count());

    anfang = Uhr::now();
    // One read at a time, as the reference reads: the ratio tells what the
    // analysis adds to decoding, not what reading several sections at once saves.
    gefunden = musik::ereignisse_quelle(szenen, ffmpeg, aufnahme, e, {}, 1).size();
    ereignisse_s.push_back(std::chrono::duration<double>(Uhr::now() - anfang).count());
  }
  std::printf("ereignisse_s %.4f\nreferenz_s %.4f\nereignisse %zu\n", median(ereignisse_s), median(referenz_s), gefunden);
  return 0;
}
