#pragma once
// A checked single-file render request as the render paths read it. The
// request check (jobs) reads the request once with einzel_anfrage_lesen
// (anfrage_form.hpp), after it has normalised it; every default stands in this
// struct or in that reader and nowhere else, so the frame-accurate path, the
// older path and the job preparation cannot disagree about a missing or
// ill-typed value.
//
// The struct is plain data; reading is pure and never throws. Reading does not
// check the request (that is the request check's business): values of the
// wrong type fall back to their defaults here, as they always did in the render.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "render/segment_filter.hpp"
#include "scenes/konstanten.hpp"
#include "scenes/marker.hpp"
#include "scenes/tore.hpp"

namespace fieldreel::render {

// How the tracked players are drawn when the request names no style.
inline constexpr const char* VERFOLGUNG_STIL_STANDARD = "spotlight";

// The two lines of the title of the first section.
struct Titelzeilen {
  std::string oben;
  std::string unten;
};

// The render's reading of one request.
struct EinzelAnfrage {
  std::vector<szenen::Marker> markers;             // `markers`, entries that are not objects skipped
  std::optional<std::string> gruppe;               // `groupId` when a text (may be empty)
  std::string match_label = "Match";               // `matchLabel` when a text
  int halbzeit_s = szenen::HALFTIME_NOMINAL_SECONDS;  // from `halbzeitMinuten`
  std::optional<szenen::ImSpiel> im_spiel;         // `tafel.imSpiel`: this file is a later file of a match
  std::optional<int> aufloesung_hoehe;             // `settings.resolution`; absent: the source's size
  Anzeige anzeige;                                 // `settings.showLogos`, `showScore`, `showClock`
  bool zeigt_titel = true;                         // `settings.showTitel`
  bool zeigt_verfolgung = true;                    // `settings.showVerfolgung`
  std::string verfolgung_stil = VERFOLGUNG_STIL_STANDARD;  // `settings.verfolgungStil` when a non-empty text
  std::optional<std::string> logo_heim_adresse;    // `logos.home`, a non-empty data address
  std::optional<std::string> logo_gast_adresse;    // `logos.away`
  std::optional<Titelzeilen> titel;                // `titel` when a non-empty object
  // `tafel` as sent (null when missing): the board geometry and its sponsor
  // plate are read from it by tafel_geometrie.hpp.
  nlohmann::json tafel;
  nlohmann::json teams = nlohmann::json::object();  // `teams` when an object: the names in the score bar
  // What render_highlights leaves to other entry points (see nicht_unterstuetzt).
  bool hat_musik = false;                  // `musik` present and not counting as false
  std::vector<std::string> foto_ids;       // gewaehlte_foto_ids of `fotos`
  std::vector<std::string> sponsor_plaetze;  // sponsor_plaetze of `sponsor`
  // `sponsor` as the request check left it (logo paths made real), read by
  // sponsor_auswahl; null when missing.
  nlohmann::json sponsor;
  // The sponsor folder the request check validated the logos in; absent: the
  // render takes logos only from the data root's own sponsor folder.
  std::optional<std::filesystem::path> sponsor_ordner;
  // What the clip note (".lizenz.json") copies from the request as it was sent,
  // in both forms (lizenz_auszug): the job keeps this, not the whole request.
  nlohmann::json gespeichert = nlohmann::json::object();
};

}  // namespace fieldreel::render
