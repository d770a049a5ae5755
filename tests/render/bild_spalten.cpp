/*
 * Scans a raw RGB frame column by column for overlay checks. The answers rest on one column test,
 * which compares the largest channel of each pixel with a threshold and stops at the first hit.
 * The span search keeps the first and last hit; the gap search counts misses in a row.
 */
#include "bild_spalten.hpp"

#include <algorithm>

namespace fieldreel::testhilfe {

int SpaltenBild::hoehe() const {
  return breite <= 0 ? 0 : static_cast<int>(pixel.size() / (3 * static_cast<std::size_t>(breite)));
}

bool SpaltenBild::hat_tinte(int x, int y0, int y1, int schwelle) const {
  if (x < 0 || x >= breite) return false;
  for (int y = std::max(0, y0); y < std::min(hoehe(), y1); ++y) {
    const std::size_t stelle = (static_cast<std::size_t>(y) * breite + x) * 3;
    const int hell = std::max({static_cast<unsigned char>(pixel[stelle]), static_cast<unsigned char>(pixel[stelle + 1]),
                               static_cast<unsigned char>(pixel[stelle + 2])});
    if (hell > schwelle) return true;
  }
  return false;
}

std::pair<int, int> SpaltenBild::tinte(int y0, int y1, int schwelle, int x0, int x1) const {
  int erste = -1, letzte = -1;
  for (int x = std::max(0, x0); x < std::min(breite, x1); ++x) {
    if (!hat_tinte(x, y0, y1, schwelle)) continue;
    if (erste < 0) erste = x;
    letzte = x;
  }
  return {erste, letzte};
}

int SpaltenBild::dunkelste_strecke(int y0, int y1, int schwelle, int x0, int x1) const {
  int laengste = 0, jetzt = 0;
  // x is not clipped to the frame here, so columns outside it lengthen the gap.
  for (int x = x0; x < x1; ++x) {
    jetzt = hat_tinte(x, y0, y1, schwelle) ? 0 : jetzt + 1;
    laengste = std::max(laengste, jetzt);
  }
  return laengste;
}

}  // namespace fieldreel::testhilfe
