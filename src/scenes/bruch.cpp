/*
 * Does exact fraction arithmetic by computing in 128 bits, reducing, and only then narrowing to 64
 * bits. The arithmetic operators pass their raw result to gekuerzt, which restores the reduced
 * form with a positive denominator that comparison and rounding rely on. Conversions from seconds
 * go through whole microseconds, and frame rates are read from text without passing through
 * floating point.
 */
#include "scenes/bruch.hpp"

#include <cmath>
#include <limits>

#include "common/text.hpp"
#include "scenes/szenen_fehler.hpp"

namespace fieldreel::szenen {
namespace {

using Gross = __int128;

// Euclid's algorithm on absolute values. ggt(0, n) is n, so zero always reduces to 0/1.
Gross ggt(Gross a, Gross b) {
  if (a < 0) a = -a;
  if (b < 0) b = -b;
  while (b != 0) {
    const Gross rest = a % b;
    a = b;
    b = rest;
  }
  return a;
}

Bruch gekuerzt(Gross zaehler, Gross nenner) {
  if (nenner == 0) throw SzenenFehler("division_durch_null", "Division durch null.");
  if (nenner < 0) {
    zaehler = -zaehler;
    nenner = -nenner;
  }
  const Gross teiler = ggt(zaehler, nenner);
  if (teiler > 1) {
    zaehler /= teiler;
    nenner /= teiler;
  }
  // Checked after reducing, so large intermediate products are fine as long as the reduced
  // fraction fits. The bound is symmetric, which rejects the lowest 64-bit value as a result.
  constexpr Gross grenze = std::numeric_limits<std::int64_t>::max();
  if (zaehler > grenze || zaehler < -grenze || nenner > grenze) {
    throw SzenenFehler("zahl_zu_gross", "Zahl zu gross fuer exakte Rechnung.");
  }
  return Bruch(static_cast<std::int64_t>(zaehler), static_cast<std::int64_t>(nenner));
}

Gross abgerundet_teilen(Gross a, Gross b) {  // b > 0
  Gross q = a / b;
  // Integer division truncates towards zero, so a negative inexact quotient is one too high: −7 /
  // 2 gives −3 and is corrected to −4.
  if ((a % b) != 0 && a < 0) --q;
  return q;
}

}  // namespace

Bruch::Bruch(std::int64_t zaehler, std::int64_t nenner) {
  if (nenner == 0) throw SzenenFehler("division_durch_null", "Division durch null.");
  if (nenner < 0) {
    zaehler = -zaehler;
    nenner = -nenner;
  }
  const auto teiler = static_cast<std::int64_t>(ggt(zaehler, nenner));
  zaehler_ = teiler > 1 ? zaehler / teiler : zaehler;
  nenner_ = teiler > 1 ? nenner / teiler : nenner;
}

std::int64_t Bruch::abgerundet() const { return static_cast<std::int64_t>(abgerundet_teilen(zaehler_, nenner_)); }

// Uses ceil(x) = −floor(−x): for 7/2, floor(−7/2) is −4, so the result is 4. Widening before the
// negation keeps it from overflowing.
std::int64_t Bruch::aufgerundet() const { return -static_cast<std::int64_t>(abgerundet_teilen(-Gross(zaehler_), nenner_)); }

std::int64_t Bruch::gerundet() const {
  const Gross unten = abgerundet_teilen(zaehler_, nenner_);
  const Gross rest2 = 2 * (Gross(zaehler_) - unten * nenner_);  // 0 <= rest2 < 2 * nenner
  Gross ergebnis = unten;
  // Compares twice the remainder with the denominator, avoiding a fractional half. 5/2 ties and
  // stays at the even 2, 7/2 ties and goes up to 4. The test is != 0 because an odd negative
  // number gives −1.
  if (rest2 > nenner_ || (rest2 == nenner_ && (unten % 2 != 0))) ergebnis = unten + 1;
  return static_cast<std::int64_t>(ergebnis);
}

Bruch operator+(const Bruch& a, const Bruch& b) {
  // Each product is at most 2^126 in size, so their sum still fits 128 bits.
  return gekuerzt(Gross(a.zaehler_) * b.nenner_ + Gross(b.zaehler_) * a.nenner_, Gross(a.nenner_) * b.nenner_);
}

Bruch operator-(const Bruch& a, const Bruch& b) {
  return gekuerzt(Gross(a.zaehler_) * b.nenner_ - Gross(b.zaehler_) * a.nenner_, Gross(a.nenner_) * b.nenner_);
}

Bruch operator*(const Bruch& a, const Bruch& b) {
  return gekuerzt(Gross(a.zaehler_) * b.zaehler_, Gross(a.nenner_) * b.nenner_);
}

Bruch operator/(const Bruch& a, const Bruch& b) {
  // A negative divisor makes the denominator negative and a zero divisor makes it 0; gekuerzt
  // moves the sign or throws.
  return gekuerzt(Gross(a.zaehler_) * b.nenner_, Gross(a.nenner_) * b.zaehler_);
}

std::strong_ordering operator<=>(const Bruch& a, const Bruch& b) {
  // Cross-multiplying keeps the order only because denominators are positive. 1/3 against 2/5
  // compares 5 with 6. Nothing is narrowed, so comparing cannot throw.
  const Gross links = Gross(a.zaehler_) * b.nenner_;
  const Gross rechts = Gross(b.zaehler_) * a.nenner_;
  if (links < rechts) return std::strong_ordering::less;
  if (links > rechts) return std::strong_ordering::greater;
  return std::strong_ordering::equal;
}

Bruch min(const Bruch& a, const Bruch& b) { return b < a ? b : a; }
Bruch max(const Bruch& a, const Bruch& b) { return a < b ? b : a; }

Bruch begrenzt(const Bruch& wert, const Bruch& unten, const Bruch& oben) {
  // In the empty range [3, 1], a value of 5 exceeds the upper bound, which lies below the lower
  // one, so 3 is returned.
  if (wert > oben) return oben < unten ? unten : oben;
  if (wert < unten) return unten;
  return wert;
}

std::int64_t mikros(double sekunden) {
  if (!std::isfinite(sekunden)) return 0;
  // 10^18 lies inside the 64-bit range, so the casts below are defined even when the product
  // overflows to infinity.
  constexpr double grenze = 1e18;
  const double wert = sekunden * 1e6;
  if (wert > grenze) return static_cast<std::int64_t>(grenze);
  if (wert < -grenze) return -static_cast<std::int64_t>(grenze);
  // nearbyint follows the current rounding mode; ties go to even under the default one.
  return static_cast<std::int64_t>(std::nearbyint(wert));
}

double sekunden_6(const Bruch& sekunden) {
  // Rounds the exact value before converting to double: 1/3 becomes 333333 and then 0.333333. The
  // multiplication can throw for very large values.
  return static_cast<double>((sekunden * Bruch(1'000'000)).gerundet()) / 1e6;
}

std::optional<Bruch> bildrate_lesen(std::string_view text) {
  text = trimmen(text);
  const auto strich = text.find('/');
  try {
    if (strich != std::string_view::npos) {
      const auto zaehler = lies_u64(text.substr(0, strich));
      const auto nenner = lies_u64(text.substr(strich + 1));
      constexpr std::uint64_t grenze = std::numeric_limits<std::int64_t>::max();
      // Both parts must fit the signed 64-bit fields before the casts.
      if (!zaehler || !nenner || *zaehler == 0 || *nenner == 0 || *zaehler > grenze || *nenner > grenze) {
        return std::nullopt;
      }
      return Bruch(static_cast<std::int64_t>(*zaehler), static_cast<std::int64_t>(*nenner));
    }
    const auto punkt = text.find('.');
    const std::string_view ganz = text.substr(0, punkt);
    const std::string_view bruchteil = punkt == std::string_view::npos ? std::string_view{} : text.substr(punkt + 1);
    // Nine decimals at most keep the denominator within 10^9. "25." and ".5" are refused because
    // both sides of a point need digits.
    if (ganz.empty() || bruchteil.size() > 9 || (punkt != std::string_view::npos && bruchteil.empty())) {
      return std::nullopt;
    }
    const auto ganz_wert = lies_u64(ganz);
    const auto teil_wert = bruchteil.empty() ? std::optional<std::uint64_t>(0) : lies_u64(bruchteil);
    if (!ganz_wert || !teil_wert || *ganz_wert > 1'000'000'000) return std::nullopt;
    std::int64_t nenner = 1;
    for (std::size_t i = 0; i < bruchteil.size(); ++i) nenner *= 10;
    // "29.97" gives (29 × 100 + 97) / 100 = 2997/100, not 30000/1001. With the limits above, the
    // numerator stays below about 10^18 + 10^9 and cannot overflow.
    const Bruch ergebnis(static_cast<std::int64_t>(*ganz_wert) * nenner + static_cast<std::int64_t>(*teil_wert), nenner);
    if (ergebnis <= Bruch(0)) return std::nullopt;
    return ergebnis;
  } catch (const SzenenFehler&) {
    return std::nullopt;
  }
}

}  // namespace fieldreel::szenen
