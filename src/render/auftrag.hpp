#pragma once
// The overlay preparation of one render job, computed once and shared by all its
// sections: the output size, the score bar's scale, the logo, board and font
// files in the job's working folder, the title, the player tracks to draw and
// the sponsor plate.
//
// Preparing writes into the working folder only (home.png, away.png,
// tafel_00.png …, titel.ttf, zeile.ttf, uhr.ttf), and measures the title lines
// and the score's digits in the fonts that will draw them. Fails with RenderFehler
// render_fehler when a logo cannot be decoded or written; a board that cannot be
// read or written is dropped for the whole job (the score bar is drawn instead).
// Not thread-safe for one folder; separate jobs may prepare at once.

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "render/einzel_anfrage.hpp"
#include "render/schriften.hpp"
#include "render/tafel_geometrie.hpp"
#include "render/titel_filter.hpp"
#include "scenes/bruch.hpp"
#include "scenes/marker.hpp"

namespace fieldreel::render {

struct Groesse {
  long long breite = 0;
  long long hoehe = 0;
  friend bool operator==(const Groesse&, const Groesse&) = default;
};

// The drawn board of a job: its pictures in the map's order and its geometry.
struct TafelVorbereitung {
  std::vector<std::pair<std::string, std::filesystem::path>> bilder;  // score key ("2:1" or "-") → picture file
  TafelGeometrie geometrie;
  std::optional<std::string> uhr_schrift;  // "uhr.ttf" when a clock font was copied
};

// The sponsor plate of a job with the logo it shows.
struct SponsorPlatteVorbereitung {
  SponsorPlatte geometrie;
  std::filesystem::path logo;
  std::optional<std::string> id;
};

struct AuftragVorbereitung {
  Anzeige anzeige;                      // the request's display switches
  std::optional<int> resolution;        // output height; absent: "original"
  std::optional<Groesse> effektiv;      // output size, when the source size is known
  szenen::Bruch ui_scale{1};            // effective width / REFERENCE_WIDTH, exact
  std::optional<std::filesystem::path> logo_home, logo_away;
  std::optional<Titel> titel;               // with its lines measured
  std::optional<StandZeichen> stand_zeichen;  // the score bar's font (ffmpeg's default); absent: not found
  std::optional<TafelVorbereitung> tafel;
  std::vector<szenen::Marker> track_markers;
  bool show_tracks = true;
  std::string verfolgung_stil = VERFOLGUNG_STIL_STANDARD;
  nlohmann::json teams = nlohmann::json::object();
  std::optional<SponsorPlatteVorbereitung> sponsor_platte;
};

// The output height of `resolution`: a whole even number from
// AUFLOESUNG_MIN_HOEHE to AUFLOESUNG_MAX_HOEHE, as a number or a text of digits.
// "original", absent and anything else (odd, out of range, fractional, other
// text) give nullopt: the source's own height.
std::optional<int> aufloesung_hoehe(const nlohmann::json& resolution);

// The output size as ffmpeg's scale=-2:H makes it: the width is W × H ÷ (2 × srcH)
// rounded to the nearest whole number, an exact half away from zero (that is how
// ffmpeg rounds there), then doubled. With no height the source size.
Groesse effektive_groesse(Groesse quelle, std::optional<int> hoehe);

// The job preparation; `quelle` is the source's frame size when known.
AuftragVorbereitung _auftrag_vorbereiten(const EinzelAnfrage& anfrage, std::optional<Groesse> quelle,
                                         const std::filesystem::path& ordner,
                                         const std::optional<SponsorTafelLogo>& sponsor_tafel,
                                         const SchriftQuelle& schriften);

}  // namespace fieldreel::render
