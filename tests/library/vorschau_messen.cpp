// vorschau_messen FILE [N] [lautheit]: makes the preview of FILE N times
// (default 5), each time in a fresh data root with an empty preview folder (so
// the metadata probe and the frame run both happen), and prints the median wall
// time in milliseconds. With "lautheit" it makes the loudness strip instead.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <string_view>
#include <vector>

#include <unistd.h>

#include "common/orte.hpp"
#include "library/vorschau_cache.hpp"

using namespace fieldreel;

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "Aufruf: vorschau_messen DATEI [N] [lautheit]\n");
    return 2;
  }
  const int n = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
  const bool ist_lautheit = argc > 3 && std::string_view(argv[3]) == "lautheit";
  try {
    const fs::path quelle = fs::absolute(argv[1]);
    const fs::path wurzel = fs::temp_directory_path() / ("vorschau_messen_" + std::to_string(::getpid()));
    std::vector<double> zeiten;
    for (int i = 0; i < n; ++i) {
      fs::remove_all(wurzel);
      fs::create_directories(wurzel / "programm");
      Orte orte(wurzel / "programm", wurzel / "home", Bauart::gepackt);
      const fs::path aufnahme = orte.get_videos_dir() / quelle.filename();
      fs::create_symlink(quelle, aufnahme);
      library::VorschauCache cache(orte);
      const auto start = std::chrono::steady_clock::now();
      const bool gemacht = ist_lautheit ? cache.erzeuge_lautheit(aufnahme).has_value()
                                        : cache.erzeuge_vorschau(aufnahme).has_value();
      zeiten.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
      if (!gemacht) {
        std::fprintf(stderr, ist_lautheit ? "keine Lautheit\n" : "kein Vorschaubild\n");
        return 1;
      }
    }
    fs::remove_all(wurzel);
    std::sort(zeiten.begin(), zeiten.end());
    std::printf("%.1f\n", zeiten[zeiten.size() / 2]);
  } catch (const std::exception& fehler) {
    std::fprintf(stderr, "%s\n", fehler.what());
    return 1;
  }
  return 0;
}
