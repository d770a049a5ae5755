/*
 * Converts board members from reference pixels to output pixels for the board picture and for the
 * sponsor plate beside it. Both public functions read the board through masse_lesen, so defaults
 * and refusals are the same for both. Values stay exact fractions until a position or size is
 * rounded; the plate's inner sizes then build on its rounded height, so that margins and logo add
 * up in whole pixels.
 */
#include "render/tafel_geometrie.hpp"

#include <algorithm>

#include "scenes/bruch.hpp"
#include "scenes/marker.hpp"
#include "scenes/szenen_fehler.hpp"

namespace fieldreel::render {

using szenen::Bruch;

namespace {

constexpr double GROESSTER_WERT = 1e9;  // reference pixels; beyond that a board is nonsense

// A member as an exact number: absent gives the default, a non-number or an
// absurdly large value makes the board unreadable.
std::optional<Bruch> bruch_glied(const nlohmann::json& objekt, const char* name, std::optional<double> standard) {
  const auto stelle = objekt.find(name);
  std::optional<double> wert;
  if (stelle == objekt.end() || stelle->is_null()) {
    wert = standard;
  } else {
    wert = szenen::als_zahl(*stelle);
  }
  // A missing member without a default arrives here as an empty wert and is refused like a
  // non-number. The limit is tested before the conversion, which keeps the millionths within 1e15.
  if (!wert || *wert > GROESSTER_WERT || *wert < -GROESSTER_WERT) return std::nullopt;
  return Bruch(szenen::mikros(*wert), 1'000'000);
}

// k is output pixels per reference pixel, m the massstab and r the rand; the others are the
// request's values, not yet scaled.
struct Masse {
  Bruch k, m, r, x, y, breite, hoehe;
};

std::optional<Masse> masse_lesen(const nlohmann::json& tafel, long long ausgabe_breite) {
  if (!tafel.is_object() || ausgabe_breite <= 0) return std::nullopt;
  const auto referenz = bruch_glied(tafel, "referenzBreite", 1920.0);
  const auto m = bruch_glied(tafel, "massstab", 1.0);
  const auto r = bruch_glied(tafel, "rand", 0.0);
  const auto x = bruch_glied(tafel, "x", 0.0);
  const auto y = bruch_glied(tafel, "y", 0.0);
  const auto breite = bruch_glied(tafel, "breite", std::nullopt);
  const auto hoehe = bruch_glied(tafel, "hoehe", std::nullopt);
  if (!referenz || !m || !r || !x || !y || !breite || !hoehe) return std::nullopt;
  if (*referenz <= Bruch(0) || *m <= Bruch(0)) return std::nullopt;
  return Masse{Bruch(ausgabe_breite) / *referenz, *m, *r, *x, *y, *breite, *hoehe};
}

long long runde(const Bruch& wert) { return static_cast<long long>(wert.gerundet()); }

}  // namespace

std::optional<TafelGeometrie> tafel_geometrie(const nlohmann::json& tafel, long long ausgabe_breite) {
  try {
    const auto masse = masse_lesen(tafel, ausgabe_breite);
    if (!masse) return std::nullopt;
    const Masse& g = *masse;
    TafelGeometrie geo;
    // The picture reaches r beyond the board's corner on each side. With x 40, rand 8 and k 2/3
    // the left edge is 32 × 2/3 = 21.33, so 21.
    geo.x = runde((g.x - g.r) * g.k);
    geo.y = runde((g.y - g.r) * g.k);
    // breite and hoehe count picture pixels, so m is divided out first: 800 at massstab 2 is 400
    // reference pixels, or 267 at k 2/3.
    geo.w = std::max<long long>(2, runde(g.breite / g.m * g.k));
    geo.h = std::max<long long>(2, runde(g.hoehe / g.m * g.k));
    const auto uhr = tafel.find("uhr");
    if (uhr != tafel.end() && !uhr->is_null()) {
      // An unreadable clock field refuses the whole board, while an absent or null one only leaves
      // geo.uhr empty.
      if (!uhr->is_object()) return std::nullopt;
      const auto ux = bruch_glied(*uhr, "x", std::nullopt);
      const auto uy = bruch_glied(*uhr, "y", std::nullopt);
      const auto uw = bruch_glied(*uhr, "w", std::nullopt);
      const auto uh = bruch_glied(*uhr, "h", std::nullopt);
      if (!ux || !uy || !uw || !uh) return std::nullopt;
      // The field is offset from the board's own corner, without the rand, and its members are not
      // divided by m.
      geo.uhr = UhrFeld{runde((g.x + *ux) * g.k), runde((g.y + *uy) * g.k), runde(*uw * g.k), runde(*uh * g.k)};
    }
    return geo;
  } catch (const szenen::SzenenFehler&) {
    return std::nullopt;  // a value too large for exact arithmetic
  }
}

std::optional<SponsorPlatte> sponsor_tafel_geometrie(const nlohmann::json& tafel, long long ausgabe_breite,
                                                     const SponsorTafelLogo& logo) {
  // Both sizes serve as divisors in the aspect ratios below.
  if (logo.breite_px <= 0 || logo.hoehe_px <= 0) return std::nullopt;
  try {
    const auto masse = masse_lesen(tafel, ausgabe_breite);
    if (!masse) return std::nullopt;
    const Masse& g = *masse;
    // The picture holds the rand on both sides, so it comes off twice: 800 at massstab 2 with rand
    // 8 leaves 384.
    const Bruch sichtbar_b = g.breite / g.m - Bruch(2) * g.r;
    const Bruch sichtbar_h = g.hoehe / g.m - Bruch(2) * g.r;
    if (sichtbar_b <= Bruch(0) || sichtbar_h <= Bruch(0)) return std::nullopt;
    SponsorPlatte p;
    p.ph = std::max<long long>(4, runde(sichtbar_h * g.k));
    p.py = runde(g.y * g.k);
    p.px = runde((g.x + sichtbar_b) * g.k) + std::max<long long>(2, runde(Bruch(8) * g.k));
    // With ph 90 the margin is 12.6, rounded to 13, and lh is 64. A 4:1 logo is then 256 wide,
    // below the limit of 288.
    const long long pad = std::max<long long>(1, runde(Bruch(p.ph) * Bruch(14, 100)));
    p.lh = std::max<long long>(2, p.ph - 2 * pad);
    p.lw = std::max<long long>(2, runde(Bruch(p.lh) * Bruch(logo.breite_px, logo.hoehe_px)));
    const long long breitest = runde(Bruch(p.ph) * Bruch(32, 10));
    // A logo that is too wide is fitted by width instead and its height follows: at ph 90 a 6:1
    // logo becomes 288 × 48.
    if (p.lw > breitest) {
      p.lw = std::max<long long>(2, breitest);
      p.lh = std::max<long long>(2, std::min(p.ph - 2 * pad, runde(Bruch(p.lw) * Bruch(logo.hoehe_px, logo.breite_px))));
    }
    p.pw = p.lw + 2 * pad;
    if (p.px + p.pw > ausgabe_breite) return std::nullopt;
    p.lx = p.px + pad;
    // Centres the logo vertically, which matters once it was fitted by width. An odd remainder
    // leaves the spare pixel below.
    p.ly = p.py + (Bruch(p.ph - p.lh) / Bruch(2)).abgerundet();
    return p;
  } catch (const szenen::SzenenFehler&) {
    return std::nullopt;
  }
}

}  // namespace fieldreel::render
