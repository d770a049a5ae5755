#pragma once
// The music plan "fieldreel-musik-plan" (version 1): which source frames each
// section uses and where in the music the video starts. The renderer cuts
// along its sections; the audio events and the mixer read its times. Values
// are stored as they are written (6 decimals, coverage rounded down, cost and
// value to 3 decimals), so the same plan always gives the same bytes. Plain
// data; safe to share between threads.

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "music/planer_raster.hpp"
#include "scenes/musik_config.hpp"

namespace fieldreel::musik {

// The reasons of an invalid plan, PLAN_GRUENDE.
enum class PlanGrund { zu_kurz, analyse_ungueltig, keine_abschnitte };

// One planned section; times in source seconds, 6 decimals.
struct PlanAbschnitt {
  int i = 0;
  std::int64_t s_bild = 0;
  std::int64_t e_bild = 0;
  double S = 0;
  double E = 0;
  double t0 = 0;  // output time of its first frame
  double S_trainer = 0;
  double E_trainer = 0;
  std::int64_t verschoben_anfang_ms = 0;  // positive = later
  std::int64_t verschoben_ende_ms = 0;

  std::int64_t n_bilder() const { return e_bild - s_bild; }
};

// The moment that sounds at a musical highlight.
struct PlanAnker {
  std::string marker_id;
  std::string art;
  double t_ausgabe = 0;
  double t_musik = 0;
  double staerke = 0;
  std::int64_t abweichung_ms = 0;
  std::string quelle;
};

// A cut inside the music; abweichung_ms is none for grid "keins".
struct PlanSchnitt {
  double t_ausgabe = 0;
  Raster raster = Raster::keins;
  std::optional<std::int64_t> abweichung_ms;
};

// How many cuts inside the music found each grid.
struct Treffer {
  int downbeat = 0;
  int beat = 0;
  int keins = 0;
};

// The music part of a valid plan.
struct PlanMusik {
  double m0 = 0;
  double einsatz = 0;
  double musik_ende = 0;
  double einblenden = 0;
  double ausblenden = 0;
  std::string ausklang;
  double kosten = 0;
  double wert = 0;
};

// The whole plan; `musik` and `anker` only for a valid one.
struct MusikPlan {
  std::optional<PlanGrund> grund;  // none for a valid plan
  double fps = 25;
  szenen::MusikKonfig konfig;
  std::string ausrichtung = "aus";
  std::vector<PlanAbschnitt> abschnitte;
  double video_dauer = 0;
  std::optional<PlanMusik> musik;  // set exactly for a valid plan
  std::optional<PlanAnker> anker;
  std::vector<PlanSchnitt> schnitte;
  Treffer treffer;
  double abdeckung = 0;

  bool gueltig() const { return !grund; }
  nlohmann::json als_json() const;
};

std::string_view grund_name(PlanGrund grund);

// Seconds rounded to 6 decimals; cost and value to 3; coverage rounded down to 3.
double sechs_stellen(double sekunden);
double drei_stellen(double x);
double abdeckung_abgerundet(double anteil);

// The output time of a source time: t0 + (t − S) of the first planned section
// with S − 1e-9 ≤ t < E, 6 decimals; none when the time lies in no section.
std::optional<double> ausgabezeit(const MusikPlan& plan, double t_quelle_s);

}  // namespace fieldreel::musik
