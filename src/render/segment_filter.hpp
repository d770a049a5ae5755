#pragma once
// The video half of one section's filter graph: output scaling, the track
// subtitles, the drawn board or the score bar, the match clock and the title.
// Pure: the same arguments always give the same text. Steps are joined by ";"
// and the graph ends in the label "[vout]"; extra inputs are referred to by
// their input number (the source is input 0).
//
// Every number is written locale-free and every pixel value is a whole number
// rounded to the nearest, an exact half to the even neighbour.

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "render/tafel_geometrie.hpp"
#include "render/text_breite.hpp"
#include "render/titel_filter.hpp"
#include "scenes/bruch.hpp"
#include "scenes/marker.hpp"

namespace fieldreel::render {

// Which parts of the score bar are drawn (showLogos, showScore, showClock).
struct Anzeige {
  bool logos = true;
  bool score = true;
  bool clock = true;
};

// Input numbers of the team logos in the score bar.
struct LogoEingaenge {
  std::optional<int> home;
  std::optional<int> away;
};

// One stretch of the section with one board picture: input number and times
// relative to the section start.
struct TafelStueck {
  int eingang = 0;
  double von = 0;
  double bis = 0;
  friend bool operator==(const TafelStueck&, const TafelStueck&) = default;
};

// The drawn board of one section.
struct TafelAnsicht {
  TafelGeometrie geometrie;
  std::vector<TafelStueck> stuecke;  // at least one
  std::optional<SponsorPlatte> platte;
  std::optional<int> platte_eingang;  // input number of the plate's logo
  std::optional<std::string> uhr_schrift;  // bare font name, e.g. "uhr.ttf"
};

// Everything build_segment_filter reads.
struct SegmentFilterAngaben {
  szenen::Segment segment;
  std::vector<szenen::Marker> tor_markers;  // the goal list
  LogoEingaenge logo_indices;
  double anpfiff_time = 0;                   // clock base: source time of 0:00
  std::optional<int> resolution;             // output height; absent: "original"
  szenen::Bruch ui_scale{1};                 // output width / REFERENCE_WIDTH
  nlohmann::json teams = nlohmann::json::object();  // home, away: club names
  Anzeige show;
  std::optional<StandZeichen> stand_zeichen;  // the score font's digits; absent: STAND_ZEICHEN_GESCHAETZT
  std::optional<std::string> kreise_ass;     // bare subtitle file name of the tracks
  std::optional<Titel> titel;                // only where the title is shown
  std::optional<TafelAnsicht> tafel;
  std::string eingang = "[0:v]";             // label the chain starts from
};

std::string build_segment_filter(const SegmentFilterAngaben& angaben);

// The clock as drawtext text (inside single quotes): minutes, an escaped colon
// and two-digit seconds of max(t + start − base, 0), evaluated per frame.
std::string uhr_ausdruck(double segment_start, double uhr_basis);

}  // namespace fieldreel::render
