#pragma once
// The signal steps of the level and whistle detectors: real FFTs through FFTW,
// the raised-cosine high-pass, the moving median, runs of true values and
// linearly interpolated percentiles. Pure; thread-safe: FFTW plans are made
// under one lock, since FFTW's planner is not thread-safe, and executed
// without it on arrays of the caller.

#include <cstddef>
#include <utility>
#include <vector>

namespace fieldreel::musik {

// The power spectra (squared magnitudes, n / 2 + 1 bins) of `anzahl` frames of
// length n that start every `schritt` samples from 0 in `werte`, each multiplied
// by `fenster` (length n). The caller makes sure every frame fits.
std::vector<std::vector<double>> leistungsspektren(const std::vector<double>& werte, std::size_t n,
                                                   std::size_t schritt, std::size_t anzahl,
                                                   const std::vector<double>& fenster);

// The excerpt high-passed at `grenze_hz`: zero-padded to the next power of two
// at or above its length + 0.1 s + 1, transformed, each bin weighted by a
// raised-cosine edge from two thirds of the cut-off (0) to the cut-off (1),
// transformed back and cut to the original length.
std::vector<double> hochpass(const std::vector<double>& werte, double rate_hz, double grenze_hz);

// The moving median over k values: a centred window of 2h + 1 values with
// h = k / 2, shrinking at the ends; a series of at most 2h + 1 values gets its
// whole median everywhere; h = 0 returns the values unchanged.
std::vector<double> gleitender_median(const std::vector<double>& werte, std::size_t k);

// The maximal stretches of consecutive true values as (first, after the last).
std::vector<std::pair<std::size_t, std::size_t>> laeufe(const std::vector<bool>& werte);

// The p-th percentile (0 to 100) of the values, interpolated linearly between
// ordered values; the values must not be empty. Takes a copy to sort.
double perzentil(std::vector<double> werte, double p);

}  // namespace fieldreel::musik
