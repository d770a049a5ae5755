#pragma once
// Exact fractions for frame-grid arithmetic: frame f begins at f / fps with fps
// as an exact fraction (30000/1001 for 29.97), so cut points never drift.
//
// A Bruch is always reduced with a positive denominator. Arithmetic runs in
// 128 bits and fails with SzenenFehler "zahl_zu_gross" when a reduced result
// does not fit 64 bits again; for times of matches (microsecond resolution,
// hours long) and the usual frame rates that never happens. Values are plain
// data and safe to share between threads.

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace fieldreel::szenen {

class Bruch {
 public:
  constexpr Bruch() = default;
  Bruch(std::int64_t zaehler, std::int64_t nenner = 1);  // nenner 0 fails with SzenenFehler

  std::int64_t zaehler() const { return zaehler_; }
  std::int64_t nenner() const { return nenner_; }
  double als_double() const { return static_cast<double>(zaehler_) / static_cast<double>(nenner_); }

  std::int64_t abgerundet() const;     // floor
  std::int64_t aufgerundet() const;    // ceil
  std::int64_t gerundet() const;       // nearest, an exact half to the even neighbour

  friend Bruch operator+(const Bruch& a, const Bruch& b);
  friend Bruch operator-(const Bruch& a, const Bruch& b);
  friend Bruch operator*(const Bruch& a, const Bruch& b);
  friend Bruch operator/(const Bruch& a, const Bruch& b);  // b == 0 fails with SzenenFehler
  friend bool operator==(const Bruch& a, const Bruch& b) = default;
  friend std::strong_ordering operator<=>(const Bruch& a, const Bruch& b);

 private:
  std::int64_t zaehler_ = 0;
  std::int64_t nenner_ = 1;
};

Bruch min(const Bruch& a, const Bruch& b);
Bruch max(const Bruch& a, const Bruch& b);
// Clamps into [unten, oben]; when the range is empty the lower bound wins.
Bruch begrenzt(const Bruch& wert, const Bruch& unten, const Bruch& oben);

// A time in seconds as a whole number of microseconds (nearest, ties to even);
// non-finite values give 0, values beyond ±10^12 s are held at that bound.
std::int64_t mikros(double sekunden);
inline Bruch sekunden_bruch(double sekunden) { return Bruch(mikros(sekunden), 1'000'000); }
// Seconds rounded to 6 decimals (the form times take in the scene formats).
double sekunden_6(const Bruch& sekunden);
inline double sekunden_6(double sekunden) { return static_cast<double>(mikros(sekunden)) / 1e6; }

// Reads a frame rate "30000/1001", "25" or "29.97" (decimal text taken exactly
// as written); nullopt unless it is a fraction above 0.
std::optional<Bruch> bildrate_lesen(std::string_view text);

}  // namespace fieldreel::szenen
