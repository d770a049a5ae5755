#pragma once
// The GET routes of previews and metadata: /api/videos/vorschau,
// /api/videos/meta and /api/videos/probe, and for the timeline
// /api/videos/lautheit and /api/videos/leistenbild, each with the query parameter `file`.
// Only the last path component of `file` counts; it is looked up in the video
// folder alone. Thread-safe as far as VorschauCache is; never throws.

#include <string>
#include <string_view>
#include <variant>

#include "common/antwort.hpp"
#include "common/orte.hpp"
#include "library/vorschau_cache.hpp"

namespace fieldreel::library {

// A preview image ready to be sent: 200 with these headers and `inhalt` as body.
struct VorschauBild {
  std::filesystem::path pfad;
  std::string inhalt;  // the JPEG bytes
  std::string content_type = "image/jpeg";
  // "private, max-age=2592000" when the request named the current version of
  // the recording (parameter `v`, see vorschau_version); otherwise
  // "private, no-cache", so that the web view asks again and never keeps the
  // picture of a recording that was replaced under the same name.
  std::string cache_control;
  // An entity tag of the recording version ("\"<size>-<mtime ns>\"", digits
  // only inside the quotes); empty when size or time cannot be read.
  std::string etag;
};

// The version text of a recording as the page can build it from its list entry:
// size + "-" + mtime, exactly as GET /api/videos gives them
// ("73400320-2026-09-23T12:00:00"). Empty when the file cannot be read.
std::string vorschau_version(const std::filesystem::path& aufnahme);

// GET /api/videos/vorschau?file=…[&v=…]: the image, or 404 "Video nicht
// gefunden: <file>", 500 "Kein Vorschaubild möglich.", 500 "Vorschaubild nicht lesbar.".
std::variant<VorschauBild, HandlerAntwort> videos_vorschau_antwort(std::string_view file, std::string_view version,
                                                                  const Orte& orte, VorschauCache& cache);

// GET /api/videos/meta?file=…: 200 with the metadata object (possibly empty), or 404.
HandlerAntwort videos_meta_antwort(std::string_view file, const Orte& orte, VorschauCache& cache);

// GET /api/videos/probe?file=…: 200 {width, height, fps} (null for what was not
// found), 404, or 500 {"error": failure text} when ffmpeg is missing or does not
// answer within 120 s. One report run; not cached; cover pictures do not count.
HandlerAntwort videos_probe_antwort(std::string_view file, const Orte& orte);

// GET /api/videos/lautheit?file=…: 200 with the loudness strip
// {"schritt_s", "pegel_db": [dB per step], "tonspur"}, 404 as above, or 500
// "Die Lautstärke der Aufnahme ist nicht messbar.".
HandlerAntwort videos_lautheit_antwort(std::string_view file, const Orte& orte, VorschauCache& cache);

// GET /api/videos/leistenbild?file=…&t=<whole seconds>[&v=…]: a small picture
// at that moment, cached as the preview image is; 400 "Ungültige Zeit: <t>"
// unless t is 0 to 86400 in digits alone, 404 as above, 404 "Kein Bild bei
// <t> s." when the recording has no frame there.
std::variant<VorschauBild, HandlerAntwort> videos_leistenbild_antwort(std::string_view file, std::string_view zeit,
                                                                     std::string_view version, const Orte& orte,
                                                                     VorschauCache& cache);

}  // namespace fieldreel::library
