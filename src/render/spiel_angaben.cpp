/*
 * Gathers the score and clock inputs of a request into one plain value and answers clock-base
 * queries from it. Both queries branch alike: with im_spiel set they work from the markers and its
 * vorher value, otherwise from the kick-off list.
 */
#include "render/spiel_angaben.hpp"

#include "scenes/spieluhr.hpp"

namespace fieldreel::render {

SpielAngaben spiel_angaben(const EinzelAnfrage& anfrage, std::optional<double> video_dauer) {
  SpielAngaben spiel;
  spiel.markers = anfrage.markers;
  spiel.im_spiel = anfrage.im_spiel;
  // Reads spiel.markers and spiel.im_spiel, so both must be filled before this line.
  spiel.tor_markers = szenen::_mit_vorstand(szenen::_tor_markers(spiel.markers, video_dauer), spiel.im_spiel);
  spiel.anpfiffe = szenen::_anpfiffe_alle(spiel.markers);
  spiel.halbzeit_s = anfrage.halbzeit_s;
  return spiel;
}

double uhr_basis_raster(const SpielAngaben& spiel, std::int64_t k, const szenen::Bruch& fps) {
  if (spiel.im_spiel) {
    // k / fps stays a Bruch until the end: k = 50 at 25 fps gives 2.0.
    return szenen::anpfiff_wert_im_spiel(spiel.markers, (szenen::Bruch(k) / fps).als_double(), spiel.halbzeit_s,
                                         spiel.im_spiel->vorher);
  }
  return szenen::uhr_basis_bild(spiel.anpfiffe, k, fps, spiel.halbzeit_s);
}

double uhr_basis_start(const SpielAngaben& spiel, double start_s) {
  if (spiel.im_spiel) {
    return szenen::anpfiff_wert_im_spiel(spiel.markers, start_s, spiel.halbzeit_s, spiel.im_spiel->vorher);
  }
  return szenen::uhr_basis_sekunden(spiel.anpfiffe, start_s, spiel.halbzeit_s);
}

}  // namespace fieldreel::render
