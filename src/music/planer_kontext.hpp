#pragma once
// The planning context of the beat-sync planner: the scenes object on its
// frame grid, the complete settings, and what planning adds (music range,
// grid, whistles). Every plan variant (library music, own music, the coarse
// preview) fills one and hands it to planer_kern. Pure; thread-safe.

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "music/analyse.hpp"
#include "scenes/musik_config.hpp"
#include "scenes/szenen_objekt.hpp"

namespace fieldreel::musik {

inline constexpr double EPS_S = 1e-9;        // between times
inline constexpr double EPS_BILD = 1e-6;     // when a time becomes a frame number
inline constexpr double KUERZEN_AB_S = 1.0;  // shorter sections are never shortened
inline constexpr double TITELANFANG_S = 0.05;

// A key moment as the planner reads it.
struct PlanMoment {
  std::string marker_id;
  std::string art;
  std::string quelle;
  double t_s = 0;
  int rang = 0;
  double sicherheit = 0;
};

// A section with its coach's frames [s_bild, e_bild).
struct PlanAbschnittRoh {
  std::int64_t s_bild = 0;
  std::int64_t e_bild = 0;
  bool fest = false;
  std::vector<PlanMoment> momente;  // none for a fixed section

  std::int64_t n_bilder() const { return e_bild - s_bild; }
};

// A referee's whistle in source time.
struct Pfiff {
  double von_s = 0;
  double bis_s = 0;
};

// A frame window [unten, oben]; empty when unten > oben.
struct Fenster {
  std::int64_t unten = 0;
  std::int64_t oben = 0;
};

// Everything one planning run reads, built once per call and never changed by the search.
struct PlanKontext {
  szenen::MusikKonfig konfig;         // complete settings
  szenen::MusikKonfig raster_konfig;  // the settings grid points are chosen with (its ziel may differ)
  double fps = 25;
  std::optional<std::int64_t> letzte_grenze;  // last usable frame boundary of the recording
  std::vector<double> anpfiffe_s;             // ascending
  std::vector<PlanAbschnittRoh> abschnitte;
  std::vector<Pfiff> pfiffe;  // ascending
  bool ausrichten = false;
  std::string ausrichtung = "aus";
  std::vector<double> beats_s;      // ascending
  std::vector<double> downbeats_s;  // ascending, no duplicates
  std::vector<Hoehepunkt> hoehepunkte;
  double musik_anfang_s = 0;
  double musik_ende_s = std::numeric_limits<double>::infinity();
  bool hat_schluss = false;
};

// The context of a scenes object under complete settings. Fails with
// SzenenFehler (the texts of szenen_pruefen) on a broken object.
PlanKontext kontext_bauen(const szenen::SzenenObjekt& szenen, const szenen::MusikKonfig& konfig);

// The nearest frame of a frame position (ties to even), held within ±1e15 so
// that music times far beyond a match never overflow.
std::int64_t bild_gerundet(double bilder);

// Whether the frame's time lies strictly inside a whistle.
bool im_pfiff(const PlanKontext& k, std::int64_t bild);

// The frames section i's start and end may move to, bounded by the neighbour's
// coach frame (so adjacent sections keep their shared border reachable), the
// kick-offs, the moments' protection and the recording's end.
Fenster fenster_anfang(const PlanKontext& k, std::size_t i);
Fenster fenster_ende(const PlanKontext& k, std::size_t i);

}  // namespace fieldreel::musik
