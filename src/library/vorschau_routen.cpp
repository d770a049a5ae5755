/*
 * Answers the web requests for a recording's preview picture, timeline picture, metadata, stream
 * values and loudness. Each handler first turns the sent name into a path through aufnahme_von and
 * answers 404 when there is none; after that VorschauCache, or ffmpeg directly for the probe,
 * supplies the content. The two picture handlers read the recording's size and time before they
 * ask the cache, and bild_antwort builds the caching headers from that reading. Exceptions from
 * the folder lookup and from ffmpeg become error answers here, so callers get a value in either
 * case.
 */
#include "library/vorschau_routen.hpp"

#include <chrono>
#include <optional>
#include <system_error>

#include "common/json_zugriff.hpp"
#include "common/text.hpp"
#include "common/zeit.hpp"
#include "ffmpeg/ffmpeg_lauf.hpp"
#include "ffmpeg/probe_bericht.hpp"
#include "library/meta_datei.hpp"
#include "library/namen.hpp"
#include "library/video_meta.hpp"
#include "library/videoliste.hpp"
#include "platform/datei.hpp"

namespace fieldreel::library {

namespace {

constexpr std::chrono::milliseconds PROBE_LIMIT{120'000};
// 2592000 seconds are 30 days. So long a life suits only an address that carries the recording's
// version, because a replaced recording then gets a new address.
constexpr const char* CACHE_LANG = "private, max-age=2592000";
// The browser may still store the picture under this rule but has to ask again before each use.
constexpr const char* CACHE_NACHFRAGEN = "private, no-cache";

HandlerAntwort nicht_gefunden(std::string_view file) {
  // The name comes from the request and may hold broken UTF-8, which the JSON library refuses to
  // write out, so it is cleaned first.
  return handler_fehler(404, "Video nicht gefunden: " + utf8_sicher(file));
}

// The recording named by `file` in the video folder; nullopt when the name is
// empty or no regular file of that name is there.
std::optional<fs::path> aufnahme_von(std::string_view file, const Orte& orte) {
  const auto name = gesendeter_dateiname(file);
  if (!name) return std::nullopt;
  const fs::path pfad = orte.get_videos_dir() / *name;
  std::error_code fehler;
  // The overload with an error code does not throw; a missing file, a folder or a failed query all
  // end as "not found".
  if (!fs::is_regular_file(pfad, fehler)) return std::nullopt;
  return pfad;
}

// Size and modification time of a recording, read once for its version text and entity tag.
struct AufnahmeFassung {
  std::uintmax_t groesse_bytes = 0;
  std::chrono::system_clock::time_point aenderung;
};

// Both readings must succeed: a size without a time would give a version that cannot be compared.
// lies_dateizeiten returns something true on failure, hence the test without a negation.
std::optional<AufnahmeFassung> fassung_von(const fs::path& aufnahme) {
  std::error_code fehler;
  const auto groesse = fs::file_size(aufnahme, fehler);
  if (fehler) return std::nullopt;
  platform::Dateizeiten zeiten;
  if (platform::lies_dateizeiten(aufnahme, zeiten)) return std::nullopt;
  return AufnahmeFassung{groesse, zeiten.aenderung};
}

// Must stay character for character what the page builds from its list entry, or bild_antwort will
// not recognise the version and the long cache rule is lost.
std::string version_text(const AufnahmeFassung& fassung) {
  return std::to_string(fassung.groesse_bytes) + "-" + iso_ortszeit(fassung.aenderung);
}

// Size and time alone, never the name: a name may hold quotes or line ends that
// would break the header, and the address already names the recording.
std::string entity_tag(const AufnahmeFassung& fassung) {
  // The tick of system_clock differs between standard libraries; the cast to nanoseconds gives the
  // tag the same unit everywhere.
  const auto zeit_ns = std::chrono::duration_cast<std::chrono::nanoseconds>(fassung.aenderung.time_since_epoch());
  return "\"" + std::to_string(fassung.groesse_bytes) + "-" + std::to_string(zeit_ns.count()) + "\"";
}

// Whole seconds in digits alone, at most a day: anything else is no moment of a recording.
std::optional<int> sekunden_von(std::string_view zeit) {
  constexpr std::int64_t TAG_S = 86400;
  // Testing the characters before the conversion rejects signs, blanks and fractions, so "-5",
  // "+3" and "1.5" all give nullopt, as does the empty text.
  if (zeit.empty() || zeit.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
  const auto wert = lies_i64(zeit);
  // "86400" passes and "86401" does not. The bound also makes the narrowing to int below lossless.
  if (!wert || *wert > TAG_S) return std::nullopt;
  return static_cast<int>(*wert);
}

// A cached picture as answer: its bytes, the cache rule of its version and its entity tag.
std::variant<VorschauBild, HandlerAntwort> bild_antwort(const fs::path& bild, const std::optional<AufnahmeFassung>& fassung,
                                                        std::string_view version) {
  auto inhalt = datei_lesen(bild.string());
  // An empty file counts as unreadable; otherwise the browser would get status 200 with a picture
  // of no bytes.
  if (!inhalt || inhalt->empty()) return handler_fehler(500, "Vorschaubild nicht lesbar.");
  VorschauBild antwort;
  antwort.pfad = bild;
  antwort.inhalt = std::move(*inhalt);
  const std::string aktuell = fassung ? version_text(*fassung) : std::string();
  // The test for an empty `version` matters when the recording's size or time could not be read:
  // `aktuell` is then empty too, and a request without a version would otherwise match it and be
  // cached for 30 days.
  antwort.cache_control = (!version.empty() && version == aktuell) ? CACHE_LANG : CACHE_NACHFRAGEN;
  if (fassung) antwort.etag = entity_tag(*fassung);
  return antwort;
}

}  // namespace

std::string vorschau_version(const fs::path& aufnahme) {
  const auto fassung = fassung_von(aufnahme);
  return fassung ? version_text(*fassung) : std::string();
}

std::variant<VorschauBild, HandlerAntwort> videos_vorschau_antwort(std::string_view file, std::string_view version,
                                                                  const Orte& orte, VorschauCache& cache) {
  try {
    const auto aufnahme = aufnahme_von(file, orte);
    if (!aufnahme) return nicht_gefunden(file);
    // Read before the picture is made. If the recording is replaced in between, a new picture
    // carries the old tag and is fetched again later; read afterwards, an old picture could carry
    // the new tag and be kept.
    const auto fassung = fassung_von(*aufnahme);
    const auto bild = cache.erzeuge_vorschau(*aufnahme);
    if (!bild) return handler_fehler(500, "Kein Vorschaubild möglich.");
    return bild_antwort(*bild, fassung, version);
  } catch (const std::exception&) {
    return handler_fehler(500, "Kein Vorschaubild möglich.");
  }
}

HandlerAntwort videos_meta_antwort(std::string_view file, const Orte& orte, VorschauCache& cache) {
  try {
    const auto aufnahme = aufnahme_von(file, orte);
    if (!aufnahme) return nicht_gefunden(file);
    return HandlerAntwort{200, cache.lies_video_meta(*aufnahme)};
  } catch (const std::exception&) {
    // The video folder cannot be created: there is no such recording to describe.
    return nicht_gefunden(file);
  }
}

HandlerAntwort videos_probe_antwort(std::string_view file, const Orte& orte) {
  // Declared outside the first try block so that a failing video folder falls through to the 404,
  // while failures of ffmpeg in the second block give a 500 with their text.
  std::optional<fs::path> aufnahme;
  try {
    aufnahme = aufnahme_von(file, orte);
  } catch (const std::exception&) {
  }
  if (!aufnahme) return nicht_gefunden(file);
  try {
    const fs::path ffmpeg = ffmpeg::find_ffmpeg(orte.get_base_path());
    // One report gives both values; its exit code is always 1 (no output file).
    const ffmpeg::FfmpegAusgabe lauf = ffmpeg::ffmpeg_ausgabe(ffmpeg::bericht_befehl(ffmpeg, *aufnahme, ffmpeg::Eingabeform::datei_adresse), PROBE_LIMIT);
    // ffmpeg writes its stream report to the error output and lists cover pictures there as video
    // streams; they are taken out first so that their size is not read as that of the recording.
    const std::string bericht = bericht_ohne_titelbilder(lauf.fehler);
    const auto groesse = ffmpeg::video_groesse_aus_bericht(bericht);
    const auto fps = ffmpeg::video_fps_aus_bericht(bericht);
    // Width and height come from one pair and are null together; the frame rate is looked up
    // separately and can be null by itself.
    return HandlerAntwort{200,
                          {{"width", groesse ? nlohmann::json(groesse->first) : nlohmann::json(nullptr)},
                           {"height", groesse ? nlohmann::json(groesse->second) : nlohmann::json(nullptr)},
                           {"fps", oder_null(fps)}}};
  } catch (const std::exception& fehler) {
    return handler_fehler(500, utf8_sicher(fehler.what()));
  }
}

HandlerAntwort videos_lautheit_antwort(std::string_view file, const Orte& orte, VorschauCache& cache) {
  constexpr const char* NICHT_MESSBAR = "Die Lautstärke der Aufnahme ist nicht messbar.";
  std::optional<fs::path> aufnahme;
  try {
    aufnahme = aufnahme_von(file, orte);
  } catch (const std::exception&) {
  }
  if (!aufnahme) return nicht_gefunden(file);
  // Needs no try block: erzeuge_lautheit catches standard exceptions itself, logs them and returns
  // nullopt.
  auto streifen = cache.erzeuge_lautheit(*aufnahme);
  if (!streifen) return handler_fehler(500, NICHT_MESSBAR);
  return HandlerAntwort{200, std::move(*streifen)};
}

std::variant<VorschauBild, HandlerAntwort> videos_leistenbild_antwort(std::string_view file, std::string_view zeit,
                                                                     std::string_view version, const Orte& orte,
                                                                     VorschauCache& cache) {
  // Checked before the file lookup, so a malformed time gives 400 even when the recording does not
  // exist either.
  const auto sekunden = sekunden_von(zeit);
  if (!sekunden) return handler_fehler(400, "Ungültige Zeit: " + utf8_sicher(zeit));
  try {
    const auto aufnahme = aufnahme_von(file, orte);
    if (!aufnahme) return nicht_gefunden(file);
    const auto fassung = fassung_von(*aufnahme);
    const auto bild = cache.erzeuge_leistenbild(*aufnahme, *sekunden);
    // Answered as 404 because a moment past the recording's end is the ordinary cause: t=500 in a
    // recording of 300 seconds yields no frame.
    if (!bild) return handler_fehler(404, "Kein Bild bei " + std::to_string(*sekunden) + " s.");
    return bild_antwort(*bild, fassung, version);
  } catch (const std::exception&) {
    return handler_fehler(500, "Kein Vorschaubild möglich.");
  }
}

}  // namespace fieldreel::library
