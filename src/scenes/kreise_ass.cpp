/*
 * Builds the ASS script for the player tracks of one section. kreise_ass_text picks the distinct
 * tracks with spuren_von, lets spotlight_ereignisse add the darkening unless only rings are
 * wanted, then calls ring_ereignisse for each track and puts the script header before the
 * collected lines. Both producers scale positions given as shares of the picture to pixels and
 * subtract the segment start from their times. The layer numbers fix the stacking: darkening 0,
 * light patch 1, dark outline 2, coloured ring 3.
 */
#include "scenes/kreise_ass.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "common/text.hpp"
#include "scenes/bruch.hpp"
#include "scenes/konstanten.hpp"

namespace fieldreel::szenen {
namespace {

// Handle length of a cubic Bézier quarter as a share of the radius; with it four quarters come
// very close to a true ellipse.
constexpr double ELLIPSE_K = 0.5523;
// Longest step in seconds between neighbouring points that is still drawn; across a longer one the
// position counts as unknown and neither hole nor ring appears.
constexpr double LUECKE_MAX_S = 0.5;
// Overhang of the darkening rectangle, which keeps its blurred edge outside the picture. The fixed
// -800 in spotlight_ereignisse is this margin times 4, so both must change together.
constexpr double RAND_PX = 200.0;

using Punkt = std::array<double, 5>;

std::string zeichen_zahl(double pixel) { return std::to_string(static_cast<std::int64_t>(std::nearbyint(pixel * 4.0))); }

std::string eine_stelle(double wert) { return zahl_text(wert, 1); }

char gross(char zeichen) { return zeichen >= 'a' && zeichen <= 'f' ? static_cast<char>(zeichen - 'a' + 'A') : zeichen; }

// The field order must match the Events Format line in kreise_ass_text, and K must match its style
// name. The text comes last because it may contain commas itself.
std::string dialog(int ebene, double von, double bis, const std::string& text) {
  return "Dialogue: " + std::to_string(ebene) + "," + _ass_zeit(von) + "," + _ass_zeit(bis) + ",K,,0,0,0,," + text;
}

// Compares only colour, point count, and time and centre of the first and last point. front() and
// back() need a non-empty track; spuren_von ensures that by skipping short tracks first.
bool gleiche_spur(const Verfolgung& a, const Verfolgung& b) {
  if (a.farbe != b.farbe || a.punkte.size() != b.punkte.size()) return false;
  auto drei_gleich = [](const Punkt& p, const Punkt& q) { return p[0] == q[0] && p[1] == q[1] && p[2] == q[2]; };
  return drei_gleich(a.punkte.front(), b.punkte.front()) && drei_gleich(a.punkte.back(), b.punkte.back());
}

// The result points into `markers`, which must outlive it. A track carried by several markers is
// kept once; otherwise its translucent shapes would stack and look denser.
std::vector<const Verfolgung*> spuren_von(const std::vector<Marker>& markers) {
  std::vector<const Verfolgung*> spuren;
  for (const auto& marker : markers) {
    for (const auto& spur : marker.verfolgungen) {
      if (spur.punkte.size() < 2) continue;
      const bool schon_da =
          std::any_of(spuren.begin(), spuren.end(), [&](const Verfolgung* andere) { return gleiche_spur(*andere, spur); });
      if (!schon_da) spuren.push_back(&spur);
    }
  }
  return spuren;
}

// A t outside a..b is clamped to the nearer end, and a span of zero yields the values of a instead
// of dividing by zero.
Punkt zwischen(const Punkt& a, const Punkt& b, double t) {
  const double spanne = b[0] - a[0];
  const double anteil = spanne > 0 ? std::clamp((t - a[0]) / spanne, 0.0, 1.0) : 0.0;
  Punkt p{};
  p[0] = t;
  for (std::size_t i = 1; i < 5; ++i) p[i] = a[i] + (b[i] - a[i]) * anteil;
  return p;
}

// Cuts the segment at every support point of every track and writes one still event per slice,
// with all holes in a single drawing, because separate darkenings would cover each other's holes.
// Points at 1.0 and 1.2 in a segment 0 to 5 give the slices 0–1.0, 1.0–1.2 and 1.2–5; only the
// middle one is short enough, and its hole sits where the player is at 1.1.
std::vector<std::string> spotlight_ereignisse(const std::vector<const Verfolgung*>& spuren, const Segment& segment,
                                              double breite, double hoehe) {
  std::vector<double> raster{segment.start, segment.end};
  for (const auto* spur : spuren) {
    for (const auto& punkt : spur->punkte) {
      if (punkt[0] >= segment.start && punkt[0] <= segment.end) raster.push_back(punkt[0]);
    }
  }
  std::sort(raster.begin(), raster.end());
  raster.erase(std::unique(raster.begin(), raster.end()), raster.end());

  const std::string weich = eine_stelle(std::max(6.0, hoehe * 0.012));
  const auto x = static_cast<std::int64_t>((breite + RAND_PX) * 4.0);
  const auto y = static_cast<std::int64_t>((hoehe + RAND_PX) * 4.0);
  const std::string rechteck = "m -800 -800 l " + std::to_string(x) + " -800 l " + std::to_string(x) + " " +
                               std::to_string(y) + " l -800 " + std::to_string(y) + " l -800 -800";
  std::vector<std::string> zeilen;
  for (std::size_t i = 0; i + 1 < raster.size(); ++i) {
    const double t0 = raster[i];
    const double t1 = raster[i + 1];
    if (t1 - t0 <= 0.001 || t1 - t0 > LUECKE_MAX_S) continue;
    std::string loecher;
    for (const auto* spur : spuren) {
      const auto lage = _lage_bei(spur->punkte, (t0 + t1) / 2.0);
      if (!lage) continue;
      const auto [cx, cy, w, h] = *lage;
      const double rx = std::max(w * breite * 1.8, breite * 0.03);
      const double ry = std::max(h * hoehe * 0.95, hoehe * 0.06);
      // The ellipse runs against the direction of the rectangle, so the windings cancel and its
      // area stays unfilled.
      loecher += " " + _ellipse_pfad(rx, ry, cx * breite, cy * hoehe, Richtung::rueckwaerts);
    }
    if (loecher.empty()) continue;
    // Anchoring the drawing top left at (0,0) makes its coordinates picture coordinates. ASS alpha
    // counts transparency, so 8C (140 of 255) leaves the black about 45 % opaque.
    const std::string text = "{\\an7\\pos(0,0)\\1c&H000000&\\1a&H8C&\\bord0\\shad0\\blur" + weich + "\\p3}" + rechteck +
                             loecher + "{\\p0}";
    zeilen.push_back(dialog(0, t0 - segment.start, t1 - segment.start, text));
  }
  return zeilen;
}

// Writes one set of events per pair of neighbouring points; \move without times spans the whole
// event, so consecutive events join into a continuous path.
std::vector<std::string> ring_ereignisse(const Verfolgung& spur, const Segment& segment, double breite, double hoehe,
                                         bool ist_kreis) {
  const double dicke = std::max(2.0, breite * 0.0025);
  const std::string farbe = _ass_farbe(spur.farbe);
  const std::string umriss = eine_stelle(dicke * (ist_kreis ? 2.2 : 1.6));
  const std::string ring_dicke = eine_stelle(ist_kreis ? dicke : std::max(1.5, dicke * 0.75));
  const std::string unschaerfe = eine_stelle(std::max(3.0, dicke * 2.5));
  std::vector<std::string> zeilen;
  for (std::size_t i = 0; i + 1 < spur.punkte.size(); ++i) {
    Punkt a = spur.punkte[i];
    const Punkt& b = spur.punkte[i + 1];
    const double spanne = b[0] - a[0];
    // The end is not cut at the segment end: a last event may run past it, but by less than
    // LUECKE_MAX_S.
    if (!(b[0] > segment.start && a[0] < segment.end) || spanne <= 0 || spanne > LUECKE_MAX_S) continue;
    // An event cannot start before the segment; start the movement where the
    // player is at the segment start so the ring keeps the track's pace.
    if (a[0] < segment.start) a = zwischen(a, b, segment.start);
    // \move shifts a shape without resizing it, so each step uses the mean width of its two ends.
    const double w = (a[3] + b[3]) / 2.0;
    const double rx = std::max(w * breite * 0.85, breite * 0.012);
    const double ry = std::max(rx * 0.38, 3.0);
    const std::string bewegung = "\\an7\\move(" + eine_stelle(a[1] * breite) + "," +
                                 eine_stelle((a[2] + a[4] / 2.0) * hoehe) + "," + eine_stelle(b[1] * breite) + "," +
                                 eine_stelle((b[2] + b[4] / 2.0) * hoehe) + ")";
    const std::string ring = _ellipse_pfad(rx, ry, 0, 0, Richtung::vorwaerts);
    const double von = a[0] - segment.start;
    const double bis = b[0] - segment.start;
    if (!ist_kreis) {
      zeilen.push_back(dialog(1, von, bis,
                              "{" + bewegung + "\\1c" + farbe + "\\1a&HB4&\\bord0\\shad0\\blur" + unschaerfe + "\\p3}" +
                                  _ellipse_pfad(rx * 1.45, ry * 1.45, 0, 0, Richtung::vorwaerts) + "{\\p0}"));
    }
    // The fill is fully transparent, so only the border shows. This dark border is wider than the
    // coloured one above it and sets the ring off from a bright background.
    zeilen.push_back(dialog(2, von, bis,
                            "{" + bewegung + "\\1a&HFF&\\shad0\\bord" + umriss + "\\3c&H000000&\\3a&H70&\\p3}" + ring +
                                "{\\p0}"));
    zeilen.push_back(
        dialog(3, von, bis, "{" + bewegung + "\\1a&HFF&\\shad0\\bord" + ring_dicke + "\\3c" + farbe + "\\p3}" + ring + "{\\p0}"));
  }
  return zeilen;
}

}  // namespace

// Needs points sorted by time, as verfolgung_aus_json leaves them. The range check guarantees that
// upper_bound lands after the first point, so subtracting 1 cannot underflow.
std::optional<std::array<double, 4>> _lage_bei(const std::vector<Punkt>& punkte, double t) {
  if (punkte.empty() || t < punkte.front()[0] || t > punkte.back()[0]) return std::nullopt;
  auto danach = std::upper_bound(punkte.begin(), punkte.end(), t, [](double zeit, const Punkt& p) { return zeit < p[0]; });
  std::size_t ia = static_cast<std::size_t>(danach - punkte.begin()) - 1;
  // At the time of the last point there is no right neighbour, so the last pair is used: with
  // points at 1.0, 1.2 and 1.4, t = 1.4 moves ia from 2 to 1. A single point is paired with
  // itself.
  if (ia + 1 >= punkte.size()) ia = punkte.size() >= 2 ? punkte.size() - 2 : 0;
  const Punkt& a = punkte[ia];
  const Punkt& b = punkte[std::min(ia + 1, punkte.size() - 1)];
  if (b[0] - a[0] > LUECKE_MAX_S) return std::nullopt;
  const Punkt p = zwischen(a, b, t);
  return std::array<double, 4>{p[1], p[2], p[3], p[4]};
}

// s mirrors the path vertically: forwards goes over the top first, as y grows downwards. With rx
// 10, ry 4 and centre 0 it begins "m -40 0 b -40 -9 -22 -16 0 -16".
std::string _ellipse_pfad(double rx, double ry, double cx, double cy, Richtung richtung) {
  const double s = richtung == Richtung::rueckwaerts ? -1.0 : 1.0;
  const double k = ELLIPSE_K;
  auto paar = [](double x, double y) { return zeichen_zahl(x) + " " + zeichen_zahl(y); };
  return "m " + paar(cx - rx, cy) +
         " b " + paar(cx - rx, cy - s * k * ry) + " " + paar(cx - k * rx, cy - s * ry) + " " + paar(cx, cy - s * ry) +
         " b " + paar(cx + k * rx, cy - s * ry) + " " + paar(cx + rx, cy - s * k * ry) + " " + paar(cx + rx, cy) +
         " b " + paar(cx + rx, cy + s * k * ry) + " " + paar(cx + k * rx, cy + s * ry) + " " + paar(cx, cy + s * ry) +
         " b " + paar(cx - k * rx, cy + s * ry) + " " + paar(cx - rx, cy + s * k * ry) + " " + paar(cx - rx, cy);
}

std::string _ass_zeit(double sekunden) {
  if (!std::isfinite(sekunden) || sekunden < 0) sekunden = 0;
  // Rounding comes before splitting so that a carry reaches the minutes: 59.999 becomes 6000
  // hundredths and prints 0:01:00.00. Likewise 3725.5 gives 1:02:05.50.
  const std::int64_t hundertstel = (sekunden_bruch(sekunden) * Bruch(100)).gerundet();
  const std::int64_t ganz = hundertstel / 100;
  auto zwei = [](std::int64_t wert) { return (wert < 10 ? "0" : "") + std::to_string(wert); };
  return std::to_string(ganz / 3600) + ":" + zwei(ganz / 60 % 60) + ":" + zwei(ganz % 60) + "." + zwei(hundertstel % 100);
}

std::string _ass_farbe(std::string_view farbe) {
  const bool gueltig = farbe.size() == 7 && farbe[0] == '#' && std::all_of(farbe.begin() + 1, farbe.end(), ist_hex_ziffer);
  if (!gueltig) farbe = KREIS_FARBE_STANDARD;
  std::string ergebnis = "&H";
  // ASS stores blue first, so the pairs are read from the back: "#12ab9f" becomes "&H9FAB12&".
  for (std::size_t kanal : {5u, 3u, 1u}) {
    ergebnis += gross(farbe[kanal]);
    ergebnis += gross(farbe[kanal + 1]);
  }
  return ergebnis + "&";
}

std::optional<std::string> kreise_ass_text(const std::vector<Marker>& markers, const Segment& segment, int breite,
                                           int hoehe, std::string_view stil) {
  if (breite <= 0 || hoehe <= 0) return std::nullopt;
  const bool ist_kreis = stil == "kreis";
  const auto spuren = spuren_von(markers);
  const double w = breite;
  const double h = hoehe;
  std::vector<std::string> zeilen;
  if (!ist_kreis) zeilen = spotlight_ereignisse(spuren, segment, w, h);
  for (const auto* spur : spuren) {
    auto ringe = ring_ereignisse(*spur, segment, w, h, ist_kreis);
    zeilen.insert(zeilen.end(), std::make_move_iterator(ringe.begin()), std::make_move_iterator(ringe.end()));
  }
  if (zeilen.empty()) return std::nullopt;
  // PlayRes equals the output size, so one script unit is one pixel, which the coordinates and
  // border widths above rely on.
  std::string text =
      "[Script Info]\nScriptType: v4.00+\nPlayResX: " + std::to_string(breite) + "\nPlayResY: " + std::to_string(hoehe) +
      "\nWrapStyle: 2\nScaledBorderAndShadow: yes\n\n[V4+ Styles]\n"
      "Format: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, OutlineColour, BackColour, Bold, Italic, "
      "Underline, StrikeOut, ScaleX, ScaleY, Spacing, Angle, BorderStyle, Outline, Shadow, Alignment, MarginL, "
      "MarginR, MarginV, Encoding\n"
      "Style: K,Arial,20,&H00FFFFFF,&H000000FF,&H00000000,&H00000000,0,0,0,0,100,100,0,0,1,0,0,7,0,0,0,1\n\n"
      "[Events]\nFormat: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\n";
  for (const auto& zeile : zeilen) text += zeile + "\n";
  return text;
}

}  // namespace fieldreel::szenen
