/*
 * Finds loud stretches and whistles in one buffer of mono samples. Both detectors reduce the sound
 * to values per short window or frame, mark those that pass, and turn each run of marks into an
 * event shifted by start_s. Loudness is judged against the sound's own moving median, whistles by
 * sliding groups of spectra. The whistle filter compares pitches across the list it is given, so
 * it needs the events of all sections together. Buffers too short to judge give no events instead
 * of an error.
 */
#include "music/ereignisse_detektoren.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "music/ereignisse_signal.hpp"

namespace fieldreel::musik {

namespace {

double klemmen01(double x) { return std::clamp(x, 0.0, 1.0); }

// A count of windows or frames from a ratio of two settings; the small
// allowance keeps 0.6 / 0.05 (11.999…) at 12.
std::size_t aufgerundet(double x) { return static_cast<std::size_t>(std::max(0.0, std::ceil(x - 1e-9))); }

// The values of one frame that the judging windows look at.
struct BildWerte {
  double dominant_hz = 0;
  double bandanteil = 0;
  double spitzigkeit = 0;
  double bandpegel_db = 0;
};

std::vector<BildWerte> bild_werte(const std::vector<double>& proben, int rate_hz, std::size_t n,
                                  std::size_t schritt, std::size_t bilder, const MixEinstellungen& e) {
  std::vector<double> hann(n);
  double summe_quadrate = 0;
  for (std::size_t i = 0; i < n; ++i) {
    // The Hann window fades each frame to zero at both ends, which limits the spill of a strong
    // tone into distant bins. Its sum of squares is kept to take the lost energy out of the level
    // below.
    hann[i] = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(i) / static_cast<double>(n - 1));
    summe_quadrate += hann[i] * hann[i];
  }
  const double bin_hz = static_cast<double>(rate_hz) / static_cast<double>(n);
  const std::size_t bins = n / 2 + 1;
  // The band is the half-open range from band_von to band_bis. The starting values stand for no
  // bin found, so the band loop then makes no pass.
  std::size_t band_von = bins, band_bis = 0, nutz_von = bins;
  for (std::size_t k = 0; k < bins; ++k) {
    const double f = static_cast<double>(k) * bin_hz;
    if (f >= e.pfiff_band_von_hz && f <= e.pfiff_band_bis_hz) {
      band_von = std::min(band_von, k);
      band_bis = k + 1;
    }
    if (f >= e.pfiff_nutz_ab_hz) nutz_von = std::min(nutz_von, k);
  }
  std::vector<BildWerte> werte;
  werte.reserve(bilder);
  for (const auto& leistung : leistungsspektren(proben, n, schritt, bilder, hann)) {
    BildWerte w;
    // Starting at −1 lets the first bin win even with zero power, so a silent frame still reports
    // a frequency inside the band.
    double band = 0, staerkster = -1, nutz = 0;
    std::size_t bester = band_von;
    for (std::size_t k = band_von; k < band_bis; ++k) {
      band += leistung[k];
      if (leistung[k] > staerkster) {
        staerkster = leistung[k];
        bester = k;
      }
    }
    for (std::size_t k = nutz_von; k < bins; ++k) nutz += leistung[k];
    const double band_bins = static_cast<double>(std::max<std::size_t>(band_bis - band_von, 1));
    w.dominant_hz = static_cast<double>(bester) * bin_hz;
    // The small addend turns a silent frame into a share of 0 instead of 0/0.
    w.bandanteil = band / (nutz + 1e-12);
    // Peak over mean of the band: evenly spread power gives about 1, while a single tone in one of
    // 64 bins gives about 64.
    w.spitzigkeit = std::max(staerkster, 0.0) / (band / band_bins + 1e-12);
    // The factor 2 adds the mirrored half of the spectrum, and dividing by n and the window's sum
    // of squares leads back to mean power per sample. The 1e-20 puts silence at −200 dB instead of
    // minus infinity.
    w.bandpegel_db = 10.0 * std::log10(band * 2.0 / (static_cast<double>(n) * summe_quadrate) + 1e-20);
    werte.push_back(w);
  }
  return werte;
}

// Copies one field of a range of frames, chosen by a pointer to member, into the flat list that
// perzentil takes.
template <typename Feld>
std::vector<double> spalte(const std::vector<BildWerte>& werte, std::size_t von, std::size_t bis, Feld feld) {
  std::vector<double> auszug;
  auszug.reserve(bis - von);
  for (std::size_t i = von; i < bis; ++i) auszug.push_back(werte[i].*feld);
  return auszug;
}

}  // namespace

std::vector<Ereignis> pegelspitzen(const std::vector<double>& proben, int rate_hz, double start_s,
                                   const MixEinstellungen& e) {
  // Settings in seconds become whole samples: 0.05 s at 16000 Hz are 800. Samples after the last
  // full window are not judged.
  const auto fenster = static_cast<std::size_t>(std::llround(e.pegel_fenster_s * rate_hz));
  if (fenster == 0) return {};
  const std::size_t anzahl = proben.size() / fenster;
  const std::size_t mindest_fenster = aufgerundet(e.pegel_min_dauer_s / e.pegel_fenster_s);
  if (anzahl < std::max<std::size_t>(mindest_fenster, 1)) return {};

  const auto gefiltert = hochpass(proben, rate_hz, e.pegel_hochpass_hz);
  std::vector<double> pegel(anzahl);
  for (std::size_t w = 0; w < anzahl; ++w) {
    double summe = 0;
    for (std::size_t i = w * fenster; i < (w + 1) * fenster; ++i) summe += gefiltert[i] * gefiltert[i];
    // Mean power in decibels relative to full scale; the 1e-12 holds digital silence at −120 dB.
    pegel[w] = 10.0 * std::log10(summe / static_cast<double>(fenster) + 1e-12);
  }
  const auto grund = gleitender_median(pegel, static_cast<std::size_t>(std::llround(e.pegel_median_s / e.pegel_fenster_s)));
  std::vector<bool> laut(anzahl);
  for (std::size_t w = 0; w < anzahl; ++w) {
    // Both tests are needed: the first finds what stands out from its surroundings, the second
    // keeps a faint noise in near silence from counting as loud.
    laut[w] = pegel[w] - grund[w] >= e.pegel_ueber_db && pegel[w] >= e.pegel_min_dbfs;
  }
  std::vector<Ereignis> ereignisse;
  for (auto [erstes, ende] : laeufe(laut)) {
    // A quiet window ends the run, so two short bursts do not add up to the least duration.
    if (ende - erstes < mindest_fenster) continue;
    double ueber = 0;
    for (std::size_t w = erstes; w < ende; ++w) ueber += pegel[w] - grund[w];
    ueber /= static_cast<double>(ende - erstes);
    Ereignis ereignis;
    // Window 40 of 800 samples at 16000 Hz begins 2 s after start_s; `ende` is one past the last
    // loud window, so its start is the end of the event.
    ereignis.von = start_s + static_cast<double>(erstes * fenster) / rate_hz;
    ereignis.bis = start_s + static_cast<double>(ende * fenster) / rate_hz;
    ereignis.art = EreignisArt::pegel;
    // A mean excess of 12 dB gives strength 0.4 and confidence 0.6. Strength is full at 30 dB and
    // confidence at 20. The brake in ereignisse_ausgabe.cpp multiplies by the same 30, so both
    // places must change together.
    ereignis.staerke = klemmen01(ueber / 30.0);
    ereignis.konfidenz = klemmen01(0.5 + (ueber - 10.0) / 20.0);
    ereignisse.push_back(ereignis.gerundet());
  }
  return ereignisse;
}

std::vector<Ereignis> pfiffe(const std::vector<double>& proben, int rate_hz, double start_s, const MixEinstellungen& e) {
  const auto n = static_cast<std::size_t>(e.pfiff_fft);
  const auto schritt = static_cast<std::size_t>(std::llround(e.pfiff_schritt_s * rate_hz));
  const auto urteil = static_cast<std::size_t>(std::llround(e.pfiff_fenster_s / e.pfiff_schritt_s));
  // The size test has to precede the next line, where the unsigned subtraction would wrap around
  // for a short buffer. The whistle band must end below half the sampling rate, the highest
  // frequency the samples can hold.
  if (proben.size() < n || schritt == 0 || urteil == 0 || !(e.pfiff_band_bis_hz < rate_hz / 2.0)) return {};
  // Only frames that fit completely count: 16000 samples with n 1024 and a step of 160 give 93 + 1
  // = 94.
  const std::size_t bilder = (proben.size() - n) / schritt + 1;
  if (bilder < urteil) return {};

  const auto werte = bild_werte(proben, rate_hz, n, schritt, bilder, e);
  std::vector<bool> treffer(bilder, false);
  for (std::size_t j = 0; j + urteil <= bilder; ++j) {
    const std::size_t ende = j + urteil;
    auto frequenz = spalte(werte, j, ende, &BildWerte::dominant_hz);
    // The spread between the 10th and 90th percentile ignores a few stray frames, which a plain
    // maximum minus minimum would not.
    const double streuung = perzentil(frequenz, 90) - perzentil(frequenz, 10);
    if (streuung > e.pfiff_streuung_hz) continue;
    if (!(perzentil(spalte(werte, j, ende, &BildWerte::spitzigkeit), 50) > e.pfiff_spitzigkeit)) continue;
    if (!(perzentil(spalte(werte, j, ende, &BildWerte::bandanteil), 75) > e.pfiff_bandanteil_p75)) continue;
    if (!(perzentil(spalte(werte, j, ende, &BildWerte::bandpegel_db), 50) >= e.pfiff_min_dbfs)) continue;
    // A group that passes marks all its frames and groups overlap, so a frame counts once any
    // group around it passes, and no run is shorter than `urteil` frames.
    std::fill(treffer.begin() + static_cast<std::ptrdiff_t>(j), treffer.begin() + static_cast<std::ptrdiff_t>(ende), true);
  }
  std::vector<Ereignis> ereignisse;
  for (auto [erstes, ende] : laeufe(treffer)) {
    const double laenge_s = static_cast<double>((ende - erstes) * schritt) / rate_hz;
    // A run that is too long is dropped whole, not cut to the maximum: a lasting tone is not taken
    // for a whistle.
    if (laenge_s < e.pfiff_dauer_min_s - 1e-9 || laenge_s > e.pfiff_dauer_max_s + 1e-9) continue;
    Ereignis ereignis;
    // A frame describes the sound around its middle, so the event starts half a step before the
    // centre of its first frame. Frame 10 with a step of 160, n 1024 and 16000 Hz gives (1600 +
    // 512 − 80) / 16000 = 0.127 s.
    ereignis.von = start_s + (static_cast<double>(erstes * schritt) + static_cast<double>(n) / 2.0 -
                              static_cast<double>(schritt) / 2.0) / rate_hz;
    ereignis.bis = ereignis.von + laenge_s;
    ereignis.art = EreignisArt::pfiff;
    ereignis.staerke = klemmen01(perzentil(spalte(werte, erstes, ende, &BildWerte::bandanteil), 75));
    // A median peakiness of 15 gives confidence 0.5, and 50 or more gives 1.
    ereignis.konfidenz =
        klemmen01(0.5 + (perzentil(spalte(werte, erstes, ende, &BildWerte::spitzigkeit), 50) - 15.0) / 70.0);
    ereignis.frequenz_hz = perzentil(spalte(werte, erstes, ende, &BildWerte::dominant_hz), 50);
    ereignisse.push_back(ereignis.gerundet());
  }
  return ereignisse;
}

std::vector<Ereignis> pfiff_filter(const std::vector<Ereignis>& ereignisse, const MixEinstellungen& e) {
  std::vector<double> frequenzen;
  for (const auto& ereignis : ereignisse) {
    if (ereignis.art == EreignisArt::pfiff && ereignis.frequenz_hz) frequenzen.push_back(*ereignis.frequenz_hz);
  }
  // The test for emptiness protects front() below even if pfiff_filter_ab is 0.
  if (frequenzen.empty() || frequenzen.size() < static_cast<std::size_t>(e.pfiff_filter_ab)) return ereignisse;
  std::sort(frequenzen.begin(), frequenzen.end());
  const double toleranz = e.pfiff_filter_hz;
  // Each pitch counts itself as a neighbour, and the result stays sorted.
  auto nachbarn = [&](double f) {
    std::vector<double> nahe;
    for (double g : frequenzen) {
      if (std::abs(g - f) <= toleranz) nahe.push_back(g);
    }
    return nahe;
  };
  double beste = frequenzen.front();
  std::size_t beste_anzahl = 0;
  for (double f : frequenzen) {
    const std::size_t anzahl = nachbarn(f).size();
    // Only a larger group replaces the best one, so among equal groups the lowest pitch wins.
    if (anzahl > beste_anzahl) {
      beste_anzahl = anzahl;
      beste = f;
    }
  }
  // Enough whistles in total do not suffice; they must agree. Scattered pitches leave the list
  // unchanged.
  if (beste_anzahl < static_cast<std::size_t>(e.pfiff_filter_ab)) return ereignisse;
  // The median moves the centre from the group's first pitch to its middle. With a tolerance of
  // 150 Hz and a minimum of 3, the pitches 3000, 3050, 3100 and 4000 give a centre of 3050, and
  // only 4000 is dropped.
  const double mitte = perzentil(nachbarn(beste), 50);
  std::vector<Ereignis> behalten;
  for (const auto& ereignis : ereignisse) {
    const bool weit_weg = ereignis.art == EreignisArt::pfiff && ereignis.frequenz_hz &&
                          std::abs(*ereignis.frequenz_hz - mitte) > toleranz;
    if (!weit_weg) behalten.push_back(ereignis);
  }
  return behalten;
}

}  // namespace fieldreel::musik
