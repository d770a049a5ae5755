#pragma once
// The scenes object "fieldreel-szenen": the sections to cut, laid on the
// recording's frame grid (frame f begins at f / fps, fps an exact fraction),
// each with the key moments of its markers. The frame-accurate render, the
// audio events and the beat-sync planner all read it. Pure.
//
// All grid arithmetic is exact: marker times are taken to whole microseconds,
// frame numbers come from exact fractions rounded to the nearest frame with an
// exact half going to the even neighbour, and times are written rounded to 6
// decimals only at the end.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "scenes/bruch.hpp"
#include "scenes/marker.hpp"

namespace fieldreel::szenen {

// One key moment of a section.
struct Moment {
  std::string marker_id;                 // empty when the marker has no id
  std::string art;                       // the marker's type
  Bruch t;                               // source time in seconds, exact
  int rang = 0;
  double sicherheit = 0;
  std::string quelle;                    // one of MOMENT_QUELLEN
  std::optional<std::string> team;       // goals only: "home", "away" or none
  bool ist_tor = false;
};

// One section: frames [s_bild, e_bild) of the source.
struct Abschnitt {
  int i = 0;
  std::int64_t s_bild = 0;
  std::int64_t e_bild = 0;
  Bruch S;                               // s_bild / fps
  Bruch E;                               // e_bild / fps
  std::vector<std::string> marker_ids;
  std::vector<Moment> momente;           // by time, then marker id
  bool fest = false;                     // a card section whose length never changes
  nlohmann::json zusatz = nlohmann::json::object();  // further keys a renderer adds (foto, sponsor, titeltafel)

  std::int64_t n_bilder() const { return e_bild - s_bild; }
};

// The scenes object as the program passes it around.
struct SzenenObjekt {
  std::optional<std::string> datei;
  Bruch fps{25};
  std::optional<double> dauer;
  bool hat_ton = true;
  std::string gruppe_id{"allgemein"};
  std::vector<Abschnitt> abschnitte;
  std::vector<double> anpfiffe;          // seconds, 6 decimals, ascending

  Bruch video_dauer_aus() const;         // sum of all section lengths, exact
  // The "fieldreel-szenen" object, version 1; times rounded to 6 decimals.
  nlohmann::json als_json() const;
};

// The scenes object of one recording's markers. Fails with SzenenFehler code
// "fps_ungueltig", text "fps muss groesser 0 sein.", when fps is not above 0.
// A recording length that is absent or not finite counts as unknown.
SzenenObjekt abschnitte_aus_markern(const std::vector<Marker>& markers, const std::optional<std::string>& gruppe_id,
                                    const Bruch& fps, std::optional<double> video_dauer, bool hat_ton = true,
                                    const std::optional<std::string>& datei = std::nullopt);

}  // namespace fieldreel::szenen
