/*
 * Judges from a framemd5 listing whether a source has a variable frame rate, and picks a raster
 * rate for one that does. The listing printed by the command of vfr_befehl goes through
 * framemd5_pakete into packets, pts_takt turns the sorted times into gaps, and vfr_auswerten
 * counts the outliers and derives a median rate. raster_waehlen then weighs that median and the
 * tbr against the average, after raster_einrasten has pulled each candidate to a usual rate. No
 * state is kept between calls.
 */
#include "ffmpeg/bildrate.hpp"

#include <algorithm>
#include <cmath>

#include "common/text.hpp"
#include "ffmpeg/ffmpeg_lauf.hpp"
#include "ffmpeg/probe_bericht.hpp"

namespace fieldreel::ffmpeg {

const std::vector<double> RASTER_RATEN = {24000.0 / 1001.0, 24, 25, 30000.0 / 1001.0, 30, 48, 50,
                                          60000.0 / 1001.0, 60, 90, 100, 120000.0 / 1001.0, 120};

namespace {

constexpr double VFR_ANTEIL = 0.01;
constexpr double EINRASTEN_TOLERANZ = 0.006;
constexpr double UEBERHOLEN_ANTEIL = 0.004;
constexpr double VFR_PROBE_S = 10.0;

std::optional<std::int64_t> ganzzahl(std::string_view text) { return lies_i64(trimmen(text)); }

// Takes the list by value, so the caller's order survives the sort. The list must not be empty;
// with an even count the upper middle value wins, so {1, 2, 3, 4} gives 3.
template <typename T>
T median(std::vector<T> werte) {
  std::sort(werte.begin(), werte.end());
  return werte[werte.size() / 2];
}

}  // namespace

Framemd5 framemd5_pakete(std::string_view text) {
  Framemd5 listing;
  for (const std::string_view roh : zeilen_von(text)) {
    const std::string_view zeile = trimmen(roh);
    if (zeile.empty()) continue;
    if (zeile.substr(0, 4) == "#tb ") {
      // For "#tb 0: 1/12800" the colon and the slash split this rest into stream 0 and the pair
      // {1, 12800}.
      std::string_view rest = zeile.substr(4);
      auto doppelpunkt = rest.find(':');
      auto strich = rest.find('/');
      if (doppelpunkt == std::string_view::npos || strich == std::string_view::npos || strich < doppelpunkt) continue;
      auto strom = ganzzahl(rest.substr(0, doppelpunkt));
      auto zaehler = ganzzahl(rest.substr(doppelpunkt + 1, strich - doppelpunkt - 1));
      auto nenner = ganzzahl(rest.substr(strich + 1));
      if (strom && zaehler && nenner) listing.zeitbasen[static_cast<int>(*strom)] = {*zaehler, *nenner};
      continue;
    }
    if (zeile.front() == '#') continue;
    std::vector<std::string_view> felder;
    std::string_view rest = zeile;
    while (true) {
      auto komma = rest.find(',');
      felder.push_back(rest.substr(0, komma));
      if (komma == std::string_view::npos) break;
      rest.remove_prefix(komma + 1);
    }
    if (felder.size() < 6) continue;
    std::optional<std::int64_t> zahlen[5];
    bool gut = true;
    for (int i = 0; i < 5; ++i) {
      zahlen[i] = ganzzahl(felder[static_cast<std::size_t>(i)]);
      gut = gut && zahlen[i].has_value();
    }
    if (!gut) continue;
    listing.pakete.push_back(Paket{static_cast<int>(*zahlen[0]), *zahlen[1], *zahlen[2], *zahlen[3], *zahlen[4]});
  }
  return listing;
}

PtsTakt pts_takt(const Framemd5& listing) {
  PtsTakt takt;
  for (const auto& paket : listing.pakete) {
    if (paket.strom == 0) takt.zeiten.push_back(paket.pts);
  }
  std::sort(takt.zeiten.begin(), takt.zeiten.end());
  for (std::size_t i = 1; i < takt.zeiten.size(); ++i) takt.abstaende.push_back(takt.zeiten[i] - takt.zeiten[i - 1]);
  if (!takt.abstaende.empty()) {
    const std::int64_t mitte = median(takt.abstaende);
    for (auto d : takt.abstaende) {
      if (std::llabs(d - mitte) > 1) ++takt.abweichend;
    }
  }
  return takt;
}

VfrBefund vfr_auswerten(const Framemd5& listing) {
  const PtsTakt takt = pts_takt(listing);
  const std::vector<std::int64_t>& differenzen = takt.abstaende;
  VfrBefund befund;
  if (differenzen.size() >= 2) {
    // Ten seconds at 25 fps give about 249 gaps, so the limit is 2.49 and the third outlier makes
    // the source variable.
    befund.vfr = static_cast<double>(takt.abweichend) > VFR_ANTEIL * static_cast<double>(differenzen.size());
  }

  auto zeitbasis = listing.zeitbasen.find(0);
  std::vector<std::int64_t> positive;
  for (auto d : differenzen) {
    // Equal timestamps leave a gap of 0, which must not become the median because the rate is
    // divided by it.
    if (d > 0) positive.push_back(d);
  }
  if (zeitbasis != listing.zeitbasen.end() && differenzen.size() >= 2 && !positive.empty() &&
      zeitbasis->second.first > 0) {
    double mitte = static_cast<double>(median(positive));
    // Ticks per second over ticks per packet: time base 1/12800 and a median gap of 512 give 12800
    // / (1 * 512) = 25.
    befund.median_fps = static_cast<double>(zeitbasis->second.second) /
                        (static_cast<double>(zeitbasis->second.first) * mitte);
  }
  return befund;
}

std::vector<std::string> vfr_befehl(const std::filesystem::path& ffmpeg, const std::filesystem::path& quelle,
                                    double dauer_s) {
  // Centres the window: a 60 s file is read from 25 s, a 6 s file from 0. The literal "10" after
  // -t has to match VFR_PROBE_S.
  double start_s = std::max(0.0, dauer_s / 2.0 - VFR_PROBE_S / 2.0);
  return {ffmpeg.string(), "-hide_banner", "-v",   "error", "-nostdin", "-ss", zahl_text(start_s, 3), "-t", "10",
          "-i",            ffmpeg_pfad(quelle), "-map", "0:v:0", "-c",  "copy", "-f", "framemd5", "-"};
}

double raster_einrasten(double fps) {
  double naechste = RASTER_RATEN.front();
  for (double rate : RASTER_RATEN) {
    if (std::fabs(fps - rate) < std::fabs(fps - naechste)) naechste = rate;
  }
  // The nearest rate has to be found first: 23.976 and 24 lie only 0.1 % apart, so the tolerance
  // alone would accept either.
  if (std::fabs(fps - naechste) <= EINRASTEN_TOLERANZ * naechste) return naechste;
  return ntsc_normalisieren(std::round(fps * 1000.0) / 1000.0);
}

double raster_waehlen(double fps_mittel, std::optional<double> tbr, std::optional<double> median_fps) {
  const double obergrenze = std::min(2.0 * fps_mittel, RASTER_MAX_FPS) + 1e-9;
  double bester = fps_mittel;
  for (auto kandidat : {tbr, median_fps}) {
    if (!kandidat) continue;
    double rate = raster_einrasten(*kandidat);
    if (rate >= fps_mittel && rate <= obergrenze) bester = std::max(bester, rate);
  }
  // With a tbr of 30, an average of 29.9 stays, because 30 does not exceed 29.9 * 1.004 = 30.02,
  // while an average of 20 rises to 30.
  return bester > fps_mittel * (1.0 + UEBERHOLEN_ANTEIL) ? bester : fps_mittel;
}

}  // namespace fieldreel::ffmpeg
