/*
 * Finds the source time at which the match clock would read 0:00 for a section, from the kick-off
 * markers and a few request fields. The kick-offs are stripped of copies and sorted; how many of
 * them lie at or before the section start decides which one sets the base. One variant counts on
 * the frame grid and one in plain seconds, sharing a single formula, while a third adds the
 * kick-offs of earlier files. Request values of the wrong kind or out of range fall back to
 * defaults instead of failing.
 */
#include "scenes/spieluhr.hpp"

#include <algorithm>
#include <cmath>

#include "scenes/konstanten.hpp"
#include "scenes/segmente.hpp"

namespace fieldreel::szenen {
namespace {

// An integer of the request in [unten, oben]; floats and booleans do not count.
std::optional<int> ganzzahl_in(const nlohmann::json& wert, int unten, int oben) {
  if (!wert.is_number_integer()) return std::nullopt;
  if (wert.is_number_unsigned()) {
    const auto zahl = wert.get<std::uint64_t>();
    // Compared unsigned before narrowing, because a number beyond the signed range would turn
    // negative and could pass the lower limit. `oben` must not be negative here.
    if (zahl > static_cast<std::uint64_t>(oben)) return std::nullopt;
    return static_cast<int>(zahl) >= unten ? std::optional<int>(static_cast<int>(zahl)) : std::nullopt;
  }
  const auto zahl = wert.get<std::int64_t>();
  if (zahl < unten || zahl > oben) return std::nullopt;
  return static_cast<int>(zahl);
}

}  // namespace

std::string format_match_clock(double sekunden) {
  if (!std::isfinite(sekunden) || sekunden < 0) sekunden = 0;
  // The cap keeps the conversion to a 64-bit integer defined for huge inputs.
  const auto ganz = static_cast<std::int64_t>(std::min(sekunden, 1e15));
  const std::int64_t rest = ganz % 60;
  return std::to_string(ganz / 60) + ":" + (rest < 10 ? "0" : "") + std::to_string(rest);
}

int halbzeit_sekunden(const nlohmann::json& request) {
  if (!request.is_object()) return HALFTIME_NOMINAL_SECONDS;
  const auto it = request.find("halbzeitMinuten");
  if (it == request.end()) return HALFTIME_NOMINAL_SECONDS;
  if (it->is_number_integer()) {
    const auto minuten = ganzzahl_in(*it, HALBZEIT_MINUTEN_MIN, HALBZEIT_MINUTEN_MAX);
    return minuten ? *minuten * 60 : HALFTIME_NOMINAL_SECONDS;
  }
  if (it->is_number_float()) {
    const double minuten = it->get<double>();
    if (std::isfinite(minuten) && minuten == std::floor(minuten) && minuten >= HALBZEIT_MINUTEN_MIN &&
        minuten <= HALBZEIT_MINUTEN_MAX) {
      return static_cast<int>(minuten) * 60;
    }
  }
  return HALFTIME_NOMINAL_SECONDS;
}

std::vector<double> _anpfiffe_alle(const std::vector<Marker>& markers) {
  std::vector<double> zeiten;
  for (const auto& marker : ohne_kopien(markers)) {
    if (marker.ist_typ("anpfiff") && marker.time) zeiten.push_back(*marker.time);
  }
  std::sort(zeiten.begin(), zeiten.end());
  return zeiten;
}

std::pair<double, std::optional<double>> _anpfiffe(const std::vector<Marker>& markers) {
  const std::vector<double> zeiten = _anpfiffe_alle(markers);
  return {zeiten.empty() ? 0.0 : zeiten[0], zeiten.size() >= 2 ? std::optional<double>(zeiten[1]) : std::nullopt};
}

bool zweite_halbzeit(std::int64_t k, const Bruch& fps, double anpfiff) {
  // A kick-off at 10.02 s and 25 fps lies at 250.5, so frame 251 is the first of its half; one at
  // exactly 10 s gives 249.999999 and so frame 250.
  const Bruch erstes_bild = sekunden_bruch(anpfiff) * fps - Bruch(1, 1'000'000);
  return Bruch(k) >= Bruch(erstes_bild.aufgerundet());
}

namespace {

double basis_aus_zahl(const std::vector<double>& anpfiffe, std::size_t h, int halbzeit_s) {
  if (h == 0) return anpfiffe.empty() ? 0.0 : anpfiffe[0];
  // With kick-offs at 100 s and 3400 s and halves of 2700 s, h = 2 gives 3400 − 2700 = 700, so the
  // clock reads 45:00 at the second kick-off. The list must be ascending, since the count h
  // doubles as an index into it.
  return anpfiffe[h - 1] - static_cast<double>(h - 1) * halbzeit_s;
}

}  // namespace

double uhr_basis_bild(const std::vector<double>& anpfiffe, std::int64_t k, const Bruch& fps, int halbzeit_s) {
  const auto h = static_cast<std::size_t>(
      std::count_if(anpfiffe.begin(), anpfiffe.end(), [&](double a) { return zweite_halbzeit(k, fps, a); }));
  return basis_aus_zahl(anpfiffe, h, halbzeit_s);
}

double uhr_basis_sekunden(const std::vector<double>& anpfiffe, double start, int halbzeit_s) {
  const auto h = static_cast<std::size_t>(
      std::count_if(anpfiffe.begin(), anpfiffe.end(), [&](double a) { return a <= start; }));
  return basis_aus_zahl(anpfiffe, h, halbzeit_s);
}

std::optional<ImSpiel> datei_im_spiel(const nlohmann::json& request) {
  if (!request.is_object()) return std::nullopt;
  const auto tafel = request.find("tafel");
  if (tafel == request.end() || !tafel->is_object()) return std::nullopt;
  const auto im_spiel = tafel->find("imSpiel");
  if (im_spiel == tafel->end() || !im_spiel->is_object()) return std::nullopt;
  ImSpiel ergebnis;
  const auto vorstand = im_spiel->find("vorstand");
  if (vorstand != im_spiel->end() && vorstand->is_array() && vorstand->size() == 2) {
    const auto home = ganzzahl_in((*vorstand)[0], 0, VORSTAND_MAX);
    const auto away = ganzzahl_in((*vorstand)[1], 0, VORSTAND_MAX);
    // Both counts are taken or neither: one invalid entry leaves the lead at its default.
    if (home && away) {
      ergebnis.vorstand_home = *home;
      ergebnis.vorstand_away = *away;
    }
  }
  const auto vorher = im_spiel->find("anpfiffeVorher");
  if (vorher != im_spiel->end()) ergebnis.vorher = ganzzahl_in(*vorher, 0, ANPFIFFE_VORHER_MAX).value_or(0);
  if (ergebnis == ImSpiel{}) return std::nullopt;
  return ergebnis;
}

// Kick-offs of earlier files count as further halves: with `vorher` 1, a kick-off at 50 s and
// halves of 2700 s the base is 50 − 2700 = −2650, so the clock reads 45:00 at 50 s. A file without
// kick-offs is treated as if one lay at 0, and a section before the first kick-off uses the first.
double anpfiff_wert_im_spiel(const std::vector<Marker>& markers, double start, int halbzeit_s, int vorher) {
  std::vector<double> anpfiffe;
  for (double zeit : _anpfiffe_alle(markers)) anpfiffe.push_back(sekunden_6(zeit));
  // Copy removal keeps kick-offs that share a time but differ in team; counting both would shift
  // the clock by a whole half.
  anpfiffe.erase(std::unique(anpfiffe.begin(), anpfiffe.end()), anpfiffe.end());
  if (anpfiffe.empty()) anpfiffe.push_back(0.0);
  const auto gezaehlt = std::count_if(anpfiffe.begin(), anpfiffe.end(), [&](double a) { return a <= start + 1e-6; });
  const auto h = static_cast<std::size_t>(std::max<std::ptrdiff_t>(1, gezaehlt));
  return anpfiffe[h - 1] - static_cast<double>(vorher + static_cast<int>(h) - 1) * halbzeit_s;
}

}  // namespace fieldreel::szenen
