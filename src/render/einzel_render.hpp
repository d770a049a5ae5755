#pragma once
// The single-file highlight render: one recording's marked scenes become one
// finished MP4 in the highlights folder. The frame-accurate path cuts every
// section on the source's frame raster with an exact frame count and exact
// PCM sound, joins the pictures without re-encoding and encodes the sound to
// AAC once; should it fail, the older path (segments cut in seconds) makes the
// video instead and the status "render_rueckfall" is reported.
//
// The video is written under "_rendering_" + its name and renamed into place
// only when complete; a failed job leaves no "_rendering_" file (its working
// folder stays in the temporary folder for diagnosis, unless it was cancelled). This entry point renders
// sponsor cards and the board logo, but no music: a request that asks for it
// is refused with render_fehler before anything is cut. The
// music pass plugs into the frame-accurate path through genauer_weg.hpp.
//
// Blocking; runs its ffmpeg children from the calling thread (the highlight
// worker), the section cuts of one job in a pool of threads of its own that
// have all ended when it returns, and holds no lock while they run. Failures are RenderFehler (codes
// keine_szenen, render_fehler, abgebrochen) or file-system errors; a cancel
// request ends the job with abgebrochen and never falls back.

#include <exception>
#include <filesystem>
#include <optional>
#include <string>

#include "common/orte.hpp"
#include "ffmpeg/fortschritt.hpp"
#include "ffmpeg/quellen_probe.hpp"
#include "platform/prozess.hpp"
#include "render/arbeitsordner.hpp"
#include "render/einzel_anfrage.hpp"
#include "render/naht_pruefung.hpp"
#include "render/render_weg.hpp"
#include "render/schnitt_pool.hpp"
#include "render/schriften.hpp"
#include "render/sponsor_auswahl.hpp"
#include "render/tafel_geometrie.hpp"

namespace fieldreel::render {

// Where a render works and what it runs.
struct RenderUmgebung {
  std::filesystem::path ffmpeg;
  std::filesystem::path highlights_ordner;
  std::filesystem::path cache_ordner;  // working folders "highlight_…" are made here
  Arbeitsordner* arbeitsordner = nullptr;  // registers them for the orderly end; null: not registered
  SchriftQuelle schriften;
  // The data root's sponsor folder: where logos are taken from when the
  // request check named no folder.
  std::filesystem::path sponsoren_ordner;
  // Sections cut at once (schnitt_pool.hpp).
  int schnitt_parallel = SCHNITTE_NACH_MASCHINE;
};

// The environment of this installation: ffmpeg from the program folder or
// PATH (std::runtime_error when there is none), the highlights folder, the
// program's cache folder with the working-folder register, and the system fonts.
RenderUmgebung render_umgebung(const Orte& orte, Arbeitsordner& arbeitsordner);

// One single-file job.
struct EinzelAuftrag {
  EinzelAnfrage anfrage;              // the checked single-file request, its label set
  std::filesystem::path quelle;       // the recording
  RenderWeg weg = RenderWeg::genau;   // the server switch: genau unless render_v2 is off
};

// The callbacks of a job: percentages (never backwards), status codes, cancel
// request. While sections are cut, `fortschritt` is called from the pool's
// threads (one call at a time) and `abbruch` from several of them at once;
// `status` only ever on the calling thread.
struct Rueckmeldung {
  ffmpeg::ProzentMeldung fortschritt;
  ffmpeg::StatusMeldung status;
  platform::Abbruch abbruch;
};

struct RenderErgebnis {
  std::string datei;                 // the video's name in the highlights folder
  RenderWeg weg = RenderWeg::genau;  // the path that made it
  std::optional<NahtBefund> naht;    // the seam finding of the frame-accurate path
};

// Status codes, in the order they occur.
inline constexpr const char* STATUS_RENDERN = "rendern";
inline constexpr const char* STATUS_TON_MISCHEN = "ton_mischen";
inline constexpr const char* STATUS_NAHT_PRUEFEN = "naht_pruefen";
inline constexpr const char* STATUS_NAHT_ABWEICHUNG = "naht_abweichung";
inline constexpr const char* STATUS_RENDER_RUECKFALL = "render_rueckfall";

RenderErgebnis render_highlights(const EinzelAuftrag& auftrag, const RenderUmgebung& umgebung, ffmpeg::ProbeCache& proben,
                                 const Rueckmeldung& rueckmeldung);

// A failure as the log and a wrapped render_fehler name it: "{code}: {text}"
// for render errors, else "{kind}: {message}" (Dateifehler, Systemfehler, …).
std::string grund_von(const std::exception& fehler);

// The reason why a request cannot be rendered by this entry point (music,
// which takes the music pass), or nullopt. Sponsor cards and the board logo
// are rendered here; photos belong to the games form and are not read.
std::optional<std::string> nicht_unterstuetzt(const EinzelAnfrage& anfrage);

// The job's sponsor choice: logos only from the folder the request check
// named, else from umgebung.sponsoren_ordner (sponsor_auswahl).
std::optional<SponsorAuswahl> sponsor_des_auftrags(const EinzelAuftrag& auftrag, const RenderUmgebung& umgebung);

// The board logo of a sponsor choice as the job preparation takes it.
std::optional<SponsorTafelLogo> tafel_logo(const std::optional<SponsorAuswahl>& auswahl);

}  // namespace fieldreel::render
