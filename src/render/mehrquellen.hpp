#pragma once
// The render over several recordings (the games form of a request: one game
// in several files, or several games): every file on one virtual axis
// (virtuelle_achse.hpp), the scene sections cut from whichever file holds
// them, score and clock right across file borders, and the games separated
// by their titles (overlaid on a game's first scene, a title card before each
// game, or only the first game's title). It always takes the frame-accurate
// path and never falls back.
//
// Blocking; runs its ffmpeg children from the calling thread and the section
// cuts in the pool of schnitt_pool.hpp, holding no lock. Failures are
// RenderFehler with the codes of the single-file path plus quelle_fehlt and
// quellen_uneinheitlich; any other error becomes render_fehler "{kind}:
// {message}". A cancelled render removes its working folder, any other
// failure keeps it for diagnosis; no "_rendering_" file is left behind.

#include <filesystem>
#include <optional>
#include <vector>

#include <nlohmann/json.hpp>

#include "ffmpeg/probe_bericht.hpp"
#include "ffmpeg/quellen_probe.hpp"
#include "render/auftrag.hpp"
#include "render/einzel_render.hpp"
#include "render/genauer_weg.hpp"
#include "render/virtuelle_achse.hpp"
#include "scenes/szenen_objekt.hpp"

namespace fieldreel::render {

// The headline of a personal video.
inline constexpr const char* PERSOENLICH_TITEL = "DEINE HIGHLIGHTS";
// Largest relative difference of an aspect ratio from the first file's.
inline constexpr double SEITENVERHAELTNIS_TOLERANZ = 0.01;

// A personal request normalised: `titelOben` dropped, the first game's title
// {oben: PERSOENLICH_TITEL, unten: its own `titel`.`unten` when a text, else
// ""}. Any other request comes back unchanged. Pure.
nlohmann::json auftrag_normiert(const nlohmann::json& anfrage);

// One recording of the render and its probe.
struct MehrQuelle {
  std::filesystem::path pfad;
  ffmpeg::ProbeErgebnis probe;
};

// The scenes of a games-form request on the axis of its recordings. Every
// section's `zusatz` names its kind: {"datei": k} a cut from file k,
// {"titeltafel": g} the title card of game g.
struct MehrquellenSzenen {
  szenen::SzenenObjekt szenen;
  VirtuelleAchse achse;
  std::vector<MehrQuelle> quellen;
};

// Builds them from the (normalised) request and one path per file in request
// order, probing each path. Throws RenderFehler: keine_szenen without games,
// quelle_fehlt when the paths do not match the files or one is missing,
// render_fehler for a file without frame rate or duration or a section in no
// file. The render and the music feasibility both build their scenes here.
MehrquellenSzenen szenen_mehrquellen(const nlohmann::json& anfrage, const std::vector<std::filesystem::path>& pfade,
                                     const std::filesystem::path& ffmpeg, ffmpeg::ProbeCache& proben);

// Gives each section that is no card ({"titeltafel"}, {"foto"} or {"sponsor"}
// in its `zusatz`) the file that holds its middle, as {"datei": k}: file k with
// von − 1/fps ≤ middle < bis + 1/fps, the first such. Throws RenderFehler
// render_fehler "Abschnitt bei {S} liegt in keiner Datei". The scenes come
// out of szenen_mehrquellen assigned; a music plan's sections are assigned
// again here.
void dateien_zuordnen(std::vector<szenen::Abschnitt>& abschnitte, const VirtuelleAchse& achse,
                      const szenen::Bruch& fps);

// The output size: every file's size known (else render_fehler), every aspect
// ratio within SEITENVERHAELTNIS_TOLERANZ of the first file's (else
// quellen_uneinheitlich "Seitenverhaeltnis {w}x{h} passt nicht zu {w0}x{h0}");
// the height `resolution` names, or with "original" the common size or else
// the smallest height; the width from the first file's shape, even.
Groesse mehrquellen_groesse(const std::vector<MehrQuelle>& quellen, const nlohmann::json& resolution);

// One games-form job: the checked request and its recordings in request order.
struct MehrquellenAuftrag {
  nlohmann::json anfrage;
  std::vector<std::filesystem::path> quellen;
  // The sponsor folder the request check validated the logos in; absent: the
  // logos are taken only from the data root's own sponsor folder.
  std::optional<std::filesystem::path> sponsor_ordner;
};

// Renders and publishes the video; its name is the match name of the
// request's `matchLabel`, or the personal name for a personal request. Photo
// and sponsor cards are planned by mehrquellen_karten.hpp; every game's board
// shows the sponsor's board logo. The clip note is written for a personal
// video or when a sponsor was shown, naming the sponsor ids once each.
RenderErgebnis run_mehrquellen_job(const MehrquellenAuftrag& auftrag, const RenderUmgebung& umgebung,
                                   ffmpeg::ProbeCache& proben, const Rueckmeldung& rueckmeldung, Abschluss& abschluss);

}  // namespace fieldreel::render
