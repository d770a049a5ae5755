#pragma once
// Rounding and printing of the mix's numbers: a value rounded to a number of
// decimals never comes out as a negative zero, in JSON as in a filter graph.
// Pure; header only.

#include <cmath>
#include <string>

#include "common/text.hpp"

namespace fieldreel::musik {

// Rounded half away from zero to `stellen` decimals; "+ 0.0" turns -0.0 into 0.0.
// Values too large to carry decimals stay as they are.
inline double gerundet_auf(double wert, int stellen) {
  const double faktor = std::pow(10.0, stellen);
  if (!std::isfinite(wert) || std::abs(wert) * faktor >= 9e15) return wert + 0.0;
  return std::round(wert * faktor) / faktor + 0.0;
}

// The value with exactly `stellen` decimals, as the filter graph wants it.
inline std::string dezimal_text(double wert, int stellen) {
  const double gerundet = gerundet_auf(wert, stellen);
  if (!std::isfinite(gerundet) || std::abs(gerundet) >= 1e15) return zahl_text(gerundet);
  return zahl_text(gerundet, stellen);
}

}  // namespace fieldreel::musik
