// probe_messen FILE [N]: probes FILE N times (default 5), each time with an
// empty cache, and prints the median wall time in milliseconds of
// quelle_fuer_schnitt (probe plus variable-rate test) and of probe_quelle alone.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <vector>

#include "ffmpeg/ffmpeg_lauf.hpp"
#include "ffmpeg/quellen_probe.hpp"

using namespace fieldreel;

template <typename Fn>
double median_ms(int n, Fn&& fn) {
  std::vector<double> zeiten;
  for (int i = 0; i < n; ++i) {
    auto start = std::chrono::steady_clock::now();
    fn();
    zeiten.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  std::sort(zeiten.begin(), zeiten.end());
  return zeiten[zeiten.size() / 2];
}

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "Aufruf: probe_messen DATEI [N]\n");
    return 2;
  }
  int n = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
  try {
    auto ffmpeg = ffmpeg::find_ffmpeg({});
    double probe = median_ms(n, [&] { ffmpeg::ProbeCache().probe_quelle(ffmpeg, argv[1]); });
    double schnitt = median_ms(n, [&] { ffmpeg::ProbeCache().quelle_fuer_schnitt(ffmpeg, argv[1]); });
    std::printf("%.1f %.1f\n", probe, schnitt);
  } catch (const std::exception& fehler) {
    std::fprintf(stderr, "%s\n", fehler.what());
    return 1;
  }
  return 0;
}
