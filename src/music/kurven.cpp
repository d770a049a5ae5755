/*
 * Samples the music and match-sound gains over the whole video and stores them as raw float files.
 * Each curve starts from its basic shape over the music stretch, and short point lists are then
 * merged into it with min or max around every event window. Ducking is gathered in a separate
 * attenuation curve and multiplied into the music only at the end, after the anchor has had its
 * chance to lift it again. All steps work in double on the same sample grid and narrow to float on
 * return.
 */
#include "music/kurven.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <fstream>
#include <numbers>
#include <stdexcept>
#include <utility>

#include "music/mix_zahlen.hpp"
#include "scenes/szenen_fehler.hpp"

namespace fieldreel::musik {

namespace {

// Two days of video; a longer plan is a broken one, and its curves would not fit in memory.
constexpr double KURVEN_MAX_S = 48 * 3600.0;

using Punkte = std::vector<std::pair<double, double>>;

// Eases from a to b with a cosine as x goes from 0 to 1. Two gains above 0 are blended in dB, so 1
// to 0.1 passes -10 dB (about 0.316) at x = 0.5; with a 0 involved the logarithm has no finite
// value, so the blend is linear and 1 to 0 passes 0.5.
double rampe(double a, double b, double x) {
  const double w = 0.5 - 0.5 * std::cos(std::numbers::pi * x);
  if (a > 0 && b > 0) {
    const double a_db = 20.0 * std::log10(a), b_db = 20.0 * std::log10(b);
    return std::pow(10.0, (a_db + (b_db - a_db) * w) / 20.0);
  }
  return a + (b - a) * w;
}

// The value of the curve through the points (non-decreasing times) at time t:
// the first value before the first point, the ramp between two points, the
// later value from a point on (so of two points at one time the later wins).
double stuetzwert(const Punkte& punkte, double t) {
  if (t < punkte.front().first) return punkte.front().second;
  std::size_t j = 0;
  while (j + 1 < punkte.size() && punkte[j + 1].first <= t) ++j;
  if (j + 1 == punkte.size()) return punkte.back().second;
  const auto [ta, va] = punkte[j];
  const auto [tb, vb] = punkte[j + 1];
  // The search stopped at a next point later than t, while ta is at or before it, so tb - ta is
  // above 0 even when other points share a time.
  return rampe(va, vb, (t - ta) / (tb - ta));
}

enum class Verknuepfung { kleiner, groesser };

// Combines the curve through the points into `ziel` where it can differ from
// its end values; outside that stretch the combination changes nothing, as the
// callers' curves stay between the two end values.
void verknuepfen(std::vector<double>& ziel, const Punkte& punkte, int rate, Verknuepfung art) {
  // The small allowance absorbs rounding: 0.07 * 100 comes out just above 7 in double, and a bare
  // ceil would skip sample 7.
  const double von = std::ceil(punkte.front().first * rate - 1e-9);
  const double bis = std::ceil(punkte.back().first * rate - 1e-9);
  const auto n = static_cast<double>(ziel.size());
  // Clamped while still double, since converting a negative or too large value to size_t is
  // undefined.
  const auto k0 = static_cast<std::size_t>(std::clamp(von, 0.0, n));
  const auto k1 = static_cast<std::size_t>(std::clamp(bis + 1, 0.0, n));
  for (std::size_t k = k0; k < k1; ++k) {
    const double wert = stuetzwert(punkte, static_cast<double>(k) / rate);
    ziel[k] = art == Verknuepfung::kleiner ? std::min(ziel[k], wert) : std::max(ziel[k], wert);
  }
}

std::vector<float> als_float(const std::vector<double>& werte) {
  return std::vector<float>(werte.begin(), werte.end());
}

}  // namespace

std::size_t kurven_proben(double laenge_s, int rate) {
  if (!std::isfinite(laenge_s) || laenge_s < 0) laenge_s = 0;
  // Rounding before ceil keeps floating-point noise from adding a sample. 2.5 s at rate 100 gives
  // 250 + 1 = 251 samples, the extra one for the end point itself.
  return static_cast<std::size_t>(std::ceil(gerundet_auf(laenge_s * rate, 6))) + 1;
}

double rampendauer(double gewuenscht_s, double aenderung_db, const MixEinstellungen& e) {
  if (e.max_sprung_db_10ms <= 0) return gewuenscht_s;
  const double steilste_db_s = e.max_sprung_db_10ms * 100.0;
  // A cosine ramp is steepest in its middle, at pi / 2 times its average slope; the length is
  // solved from that, with 2 % to spare. 12 dB at 1 dB per 10 ms needs 12 * pi / 200 * 1.02, about
  // 0.192 s.
  return std::max(gewuenscht_s, std::abs(aenderung_db) * std::numbers::pi / (2.0 * steilste_db_s) * 1.02);
}

Kurven kurven(const MixPlan& plan, const std::vector<Ereignis>& fenster, const MixEinstellungen& e) {
  const double V = std::max(0.0, plan.laenge_s());
  const int rate = e.rate;
  if (V > KURVEN_MAX_S) {
    throw szenen::SzenenFehler("kurven_zu_lang", "Das Video ist zu lang fuer die Mix-Kurven.");
  }
  const std::size_t n = kurven_proben(V, rate);
  const double start = std::clamp(plan.einsatz.value_or(0.0), 0.0, V);
  const double ende = std::clamp(plan.musik_ende.value_or(V), 0.0, V);
  // Without a usable music stretch the music stays silent and the match sound keeps its full
  // level.
  if (!plan.gueltig || ende - start <= 1.0 / rate) {
    return {std::vector<float>(n, 0.0f), std::vector<float>(n, 1.0f)};
  }
  auto zeit = [rate](std::size_t k) { return static_cast<double>(k) / rate; };
  const double klick_s = std::min(e.klickschutz_s, ende - start);

  std::vector<double> musik(n);
  const double einblenden = std::min(plan.einblenden > 0 ? plan.einblenden : e.klickschutz_s, ende - start);
  const Punkte einblende{{start, 0.0}, {start + einblenden, 1.0}};
  for (std::size_t k = 0; k < n; ++k) {
    const double t = zeit(k);
    // The upper bound is needed because the fade-in holds 1 after its last point.
    musik[k] = t >= start && t < ende ? stuetzwert(einblende, t) : 0.0;
  }
  const bool blende = plan.ausklang == "blende" && plan.ausblenden > 0;
  if (blende) {
    double a0 = std::max(start, ende - plan.ausblenden);
    if (plan.anker_t_ausgabe && *plan.anker_t_ausgabe >= start && *plan.anker_t_ausgabe < ende) {
      // The fade-out waits until the anchor's free time is over but leaves at least klick_s. With
      // ende = 60, a fade of 8 s, an anchor at 54 and 1 s free, a0 moves from 52 to 55.
      a0 = std::max(a0, std::min(*plan.anker_t_ausgabe + e.anker_frei_s, ende - klick_s));
    }
    for (std::size_t k = 0; k < n; ++k) {
      const double t = zeit(k);
      // A quarter sine from 1 at a0 down to 0 at ende; halfway the factor is about 0.707.
      if (t >= a0 && t < ende) musik[k] *= std::sin(std::numbers::pi / 2.0 * (ende - t) / (ende - a0));
    }
  } else {
    const Punkte ausblende{{ende - klick_s, 1.0}, {ende, 0.0}};
    for (std::size_t k = 0; k < n; ++k) musik[k] *= stuetzwert(ausblende, zeit(k));
  }

  const double leise = e.original == "aus" ? 0.0 : std::pow(10.0, e.original_leise_db / 20.0);
  // With a faded ending the match sound rises over the music's whole planned fade-out, so the two
  // cross.
  const double anstieg = blende ? plan.ausblenden : e.original_anheben_s;
  const Punkte absenken{{start, 1.0}, {start + e.original_absenken_s, leise}};
  const Punkte anheben{{std::max(start, ende - anstieg), leise}, {ende, 1.0}};
  std::vector<double> original(n);
  for (std::size_t k = 0; k < n; ++k) {
    const double t = zeit(k);
    // The higher of the two ramps wins, so in a short stretch the match sound starts rising before
    // it has reached `leise`.
    original[k] = t < start || t >= ende ? 1.0 : std::max(stuetzwert(absenken, t), stuetzwert(anheben, t));
  }

  const double tiefe_db = e.ducking_tiefe_db();
  const double ziel = std::pow(10.0, tiefe_db / 20.0);
  const double senken_rampe = rampendauer(e.absenken_s, tiefe_db, e);
  const double frei_rampe = rampendauer(e.freigabe_s(), tiefe_db, e);
  // A `leise` of 0 has no finite dB distance to 1 and is ramped linearly, so the slope limit gets
  // a change of 0.
  const double hoch_rampe = rampendauer(e.original_anheben_s, leise > 0 ? e.original_leise_db : 0.0, e);
  std::vector<double> senkung(n, 1.0);
  for (const auto& f : fenster) {
    if (!std::isfinite(f.von) || !std::isfinite(f.bis) || !(f.von <= f.bis)) continue;
    // Full depth is reached here. For a window from 10 with vorlauf_s 0.3 and absenken_s 0.2 that
    // is 9.9; a ramp lengthened by the slope limit begins earlier instead of ending later.
    const double unten = f.von - e.vorlauf_s + e.absenken_s;
    // Never before `unten`, as the points must not run backwards in time.
    const double halten = std::max(f.bis + e.halten_s, unten);
    // A window that leaves `ducken` unset ducks the music. The match sound is raised below in
    // either case.
    if (tiefe_db < 0 && f.ducken.value_or(true)) {
      // Taking the minimum means overlapping windows share one depth instead of adding up.
      verknuepfen(senkung, {{unten - senken_rampe, 1.0}, {unten, ziel}, {halten, ziel}, {halten + frei_rampe, 1.0}},
                  rate, Verknuepfung::kleiner);
    }
    verknuepfen(original,
                {{unten - hoch_rampe, leise}, {unten, 1.0}, {halten, 1.0}, {halten + e.original_absenken_s, leise}},
                rate, Verknuepfung::groesser);
  }
  if (tiefe_db < 0 && plan.anker_t_ausgabe) {
    const double z0 = *plan.anker_t_ausgabe - e.vorlauf_s;
    const double z1 = *plan.anker_t_ausgabe + e.anker_frei_s;
    // Must follow the window loop, or a window over the anchor would lower the music again. The
    // attenuation is nowhere below `ziel`, so the outer points change nothing.
    verknuepfen(senkung, {{z0 - senken_rampe, ziel}, {z0, 1.0}, {z1, 1.0}, {z1 + frei_rampe, ziel}}, rate,
                Verknuepfung::groesser);
  }
  for (std::size_t k = 0; k < n; ++k) musik[k] *= senkung[k];
  return {als_float(musik), als_float(original)};
}

void kurven_schreiben(const std::filesystem::path& musik_pfad, const std::filesystem::path& original_pfad,
                      const std::vector<float>& musik, const std::vector<float>& original) {
  static_assert(std::endian::native == std::endian::little, "Kurvendateien sind little-endian");
  for (const auto& [pfad, werte] : {std::pair{&musik_pfad, &musik}, std::pair{&original_pfad, &original}}) {
    std::filesystem::path teil = *pfad;
    teil += ".teil";
    {
      std::ofstream datei(teil, std::ios::binary | std::ios::trunc);
      datei.write(reinterpret_cast<const char*>(werte->data()), static_cast<std::streamsize>(werte->size() * sizeof(float)));
      // Closing flushes the buffer, so a write error that shows up only then still reaches the
      // check before the rename.
      datei.close();
      if (!datei) throw std::runtime_error("Kurvendatei nicht schreibbar: " + teil.string());
    }
    std::error_code fehler;
    std::filesystem::rename(teil, *pfad, fehler);
    if (fehler) throw std::runtime_error("Kurvendatei nicht umbenennbar: " + pfad->string());
  }
}

}  // namespace fieldreel::musik
