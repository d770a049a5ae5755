/*
 * Runs real-valued sample arrays through FFTW and condenses series into medians, runs and
 * percentiles. Both transforming functions allocate FFTW buffers, plan on them, fill them,
 * execute, and copy the result into ordinary vectors before buffers and plans go out of scope. The
 * planner lock is taken when a plan is made and again when its owner destroys it, so a filled
 * owner must not be emptied while the lock is held. The moving median leaves sorting and
 * interpolation to the percentile function.
 */
#include "music/ereignisse_signal.hpp"

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>
#include <numbers>
#include <stdexcept>

#include <fftw3.h>

namespace fieldreel::musik {

namespace {

// Guards FFTW's planner, which keeps global state; executing a plan on other
// arrays (the "new-array" calls) needs no lock.
std::mutex fftw_planer_sperre;

// Destroying a plan touches planner state too, so the deleter locks for itself. std::mutex is not
// recursive: resetting a filled Plan in a scope that already holds the lock is undefined
// behaviour, typically a hang.
struct PlanLoeschen {
  void operator()(fftw_plan_s* plan) const {
    std::lock_guard sperre(fftw_planer_sperre);
    fftw_destroy_plan(plan);
  }
};
using Plan = std::unique_ptr<fftw_plan_s, PlanLoeschen>;

struct SpeicherFrei {
  void operator()(void* zeiger) const { fftw_free(zeiger); }
};
template <typename T>
using Puffer = std::unique_ptr<T[], SpeicherFrei>;

template <typename T>
Puffer<T> puffer(std::size_t anzahl) {
  // At least one element is requested, so a null pointer means a failed allocation even for a
  // count of 0. The memory comes uninitialised.
  auto* zeiger = static_cast<T*>(fftw_malloc(sizeof(T) * std::max<std::size_t>(anzahl, 1)));
  if (zeiger == nullptr) throw std::bad_alloc();
  return Puffer<T>(zeiger);
}

// FFTW_ESTIMATE leaves the arrays untouched while planning, so a plan can be
// made on the buffers that the caller fills afterwards.
Plan vorwaerts_plan(int n, int anzahl, double* ein, fftw_complex* aus) {
  // Declared outside the locked scope; the assignment inside it meets an empty owner and so does
  // not run the locking deleter.
  Plan plan;
  {
    std::lock_guard sperre(fftw_planer_sperre);
    // Frames lie back to back: for n = 1024, frame r starts at ein + r * 1024 and its 513 bins at
    // aus + r * 513.
    plan = Plan(fftw_plan_many_dft_r2c(1, &n, anzahl, ein, nullptr, 1, n, aus, nullptr, 1, n / 2 + 1, FFTW_ESTIMATE));
  }
  if (!plan) throw std::runtime_error("FFTW-Plan konnte nicht angelegt werden.");
  return plan;
}

}  // namespace

std::vector<std::vector<double>> leistungsspektren(const std::vector<double>& werte, std::size_t n,
                                                   std::size_t schritt, std::size_t anzahl,
                                                   const std::vector<double>& fenster) {
  // Blocks of 2048 frames bound the memory of one transform to a few MiB.
  constexpr std::size_t BLOCK = 2048;
  const std::size_t bins = n / 2 + 1;
  std::vector<std::vector<double>> spektren;
  spektren.reserve(anzahl);
  // Sized for the largest block; a shorter last block uses the front part. 5000 frames run as
  // blocks of 2048, 2048 and 904.
  auto ein = puffer<double>(n * std::min(anzahl, BLOCK));
  auto aus = puffer<fftw_complex>(bins * std::min(anzahl, BLOCK));
  for (std::size_t erster = 0; erster < anzahl; erster += BLOCK) {
    const std::size_t im_block = std::min(BLOCK, anzahl - erster);
    // The number of frames is fixed in a plan, so each block gets one for its own size.
    Plan plan = vorwaerts_plan(static_cast<int>(n), static_cast<int>(im_block), ein.get(), aus.get());
    for (std::size_t r = 0; r < im_block; ++r) {
      const std::size_t anfang = (erster + r) * schritt;
      for (std::size_t i = 0; i < n; ++i) ein[r * n + i] = werte[anfang + i] * fenster[i];
    }
    fftw_execute(plan.get());
    for (std::size_t r = 0; r < im_block; ++r) {
      std::vector<double> leistung(bins);
      for (std::size_t k = 0; k < bins; ++k) {
        const auto& z = aus[r * bins + k];
        leistung[k] = z[0] * z[0] + z[1] * z[1];
      }
      spektren.push_back(std::move(leistung));
    }
  }
  return spektren;
}

std::vector<double> hochpass(const std::vector<double>& werte, double rate_hz, double grenze_hz) {
  if (werte.empty()) return {};
  // The zeros behind the samples take up the filter's ringing, which the circular transform would
  // otherwise wrap from the end onto the start. At 8000 Hz, 10000 samples need 10801 places and
  // get n = 16384.
  const std::size_t mindestens = werte.size() + static_cast<std::size_t>(0.1 * rate_hz) + 1;
  std::size_t n = 1;
  while (n < mindestens) n *= 2;
  const std::size_t bins = n / 2 + 1;
  // Transformed in FFTW's own buffers: the excerpt of a section is a quarter
  // million samples, and copies of its spectrum would cost as much as the FFT.
  auto zeit = puffer<double>(n);
  auto spektrum = puffer<fftw_complex>(bins);
  Plan hin = vorwaerts_plan(static_cast<int>(n), 1, zeit.get(), spektrum.get());
  Plan zurueck;
  {
    std::lock_guard sperre(fftw_planer_sperre);
    zurueck = Plan(fftw_plan_dft_c2r_1d(static_cast<int>(n), spektrum.get(), zeit.get(), FFTW_ESTIMATE));
  }
  if (!zurueck) throw std::runtime_error("FFTW-Plan konnte nicht angelegt werden.");
  std::copy(werte.begin(), werte.end(), zeit.get());
  std::fill(zeit.get() + werte.size(), zeit.get() + n, 0.0);
  fftw_execute(hin.get());
  const double unten_hz = grenze_hz * 2.0 / 3.0;
  const double bin_hz = rate_hz / static_cast<double>(n);
  // Bins at or above the cut-off keep their weight of 1.
  for (std::size_t k = 0; k < bins && static_cast<double>(k) * bin_hz < grenze_hz; ++k) {
    const double f = static_cast<double>(k) * bin_hz;
    double gewicht = 0.0;
    // With a cut-off of 120 Hz the edge starts at 80 Hz; 100 Hz lies halfway, the cosine is 0
    // there and the weight 0.5.
    if (f > unten_hz) gewicht = 0.5 - 0.5 * std::cos(std::numbers::pi * (f - unten_hz) / (grenze_hz - unten_hz));
    spektrum[k][0] *= gewicht;
    spektrum[k][1] *= gewicht;
  }
  fftw_execute(zurueck.get());
  std::vector<double> gefiltert(werte.size());
  // FFTW does not normalise: transforming forward and back multiplies each sample by n.
  for (std::size_t i = 0; i < werte.size(); ++i) gefiltert[i] = zeit[i] / static_cast<double>(n);
  return gefiltert;
}

std::vector<double> gleitender_median(const std::vector<double>& werte, std::size_t k) {
  const std::size_t h = k / 2;
  if (h == 0 || werte.empty()) return werte;
  if (werte.size() <= 2 * h + 1) return std::vector<double>(werte.size(), perzentil(werte, 50));
  std::vector<double> median(werte.size());
  std::vector<double> fenster;
  for (std::size_t i = 0; i < werte.size(); ++i) {
    // Compared before subtracting, because i - h would wrap around in unsigned arithmetic near the
    // start.
    const std::size_t von = i >= h ? i - h : 0;
    const std::size_t bis = std::min(werte.size(), i + h + 1);
    fenster.assign(werte.begin() + static_cast<std::ptrdiff_t>(von), werte.begin() + static_cast<std::ptrdiff_t>(bis));
    median[i] = perzentil(std::move(fenster), 50);
  }
  return median;
}

std::vector<std::pair<std::size_t, std::size_t>> laeufe(const std::vector<bool>& werte) {
  std::vector<std::pair<std::size_t, std::size_t>> ergebnis;
  for (std::size_t i = 0; i < werte.size();) {
    if (!werte[i]) {
      ++i;
      continue;
    }
    std::size_t ende = i;
    while (ende < werte.size() && werte[ende]) ++ende;
    // The series 0 1 1 0 1 gives (1, 3) and (4, 5).
    ergebnis.emplace_back(i, ende);
    i = ende;
  }
  return ergebnis;
}

double perzentil(std::vector<double> werte, double p) {
  std::sort(werte.begin(), werte.end());
  // Four values at p = 50 give 1.5, halfway between the second and third; at p = 100 the position
  // is 3, and the min below keeps `oben` on the last value.
  const double lage = p / 100.0 * static_cast<double>(werte.size() - 1);
  const auto unten = static_cast<std::size_t>(std::floor(lage));
  const std::size_t oben = std::min(unten + 1, werte.size() - 1);
  return werte[unten] + (werte[oben] - werte[unten]) * (lage - static_cast<double>(unten));
}

}  // namespace fieldreel::musik
