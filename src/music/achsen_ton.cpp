/*
 * Builds one mono track for a stretch of the axis from a zero-filled buffer, into which the
 * samples of each overlapping file are copied at their rounded offset.
 */
#include "music/achsen_ton.hpp"

#include <algorithm>
#include <cmath>

#include "music/ereignisse.hpp"

namespace fieldreel::musik {

std::vector<double> achsen_ton_lesen(const std::filesystem::path& ffmpeg, const render::VirtuelleAchse& achse,
                                     double von_s, double bis_s, int rate) {
  const auto stelle = [&](double zeit_s) { return static_cast<std::ptrdiff_t>(std::llround((zeit_s - von_s) * rate)); };
  std::vector<double> proben(static_cast<std::size_t>(std::max<std::ptrdiff_t>(0, stelle(bis_s))), 0.0);
  for (const render::AchsenDatei& datei : achse.dateien) {
    const double anfang_s = std::max(von_s, datei.von_s);
    const double ende_s = std::min(bis_s, datei.bis_s);
    if (ende_s <= anfang_s) continue;
    const std::vector<double> gelesen = ton_lesen(ffmpeg, datei.pfad, anfang_s - datei.von_s, ende_s - datei.von_s, rate);
    // With von_s 8, rate 100 and a file that starts at 10, the copy begins at index 200.
    const std::ptrdiff_t ab = stelle(anfang_s);
    // Offset and length are rounded separately, so the samples read may overrun the buffer by a
    // little; the smaller count stops the copy at its end.
    const std::ptrdiff_t platz = std::min<std::ptrdiff_t>(static_cast<std::ptrdiff_t>(gelesen.size()),
                                                          static_cast<std::ptrdiff_t>(proben.size()) - ab);
    if (platz > 0) std::copy_n(gelesen.begin(), platz, proben.begin() + ab);
  }
  return proben;
}

}  // namespace fieldreel::musik
