// The timeline's entries of the preview cache: the loudness strip and the small
// pictures along the bar. The rest of VorschauCache is in vorschau_cache.cpp.

#include <chrono>
#include <system_error>

#include "common/datei.hpp"
#include "common/json_lesen.hpp"
#include "common/protokoll.hpp"
#include "common/text.hpp"
#include "ffmpeg/ffmpeg_lauf.hpp"
#include "ffmpeg/probe_bericht.hpp"
#include "library/cache_datei.hpp"
#include "library/lautheit.hpp"
#include "library/meta_datei.hpp"
#include "library/vorschau_befehl.hpp"
#include "library/vorschau_cache.hpp"

namespace fieldreel::library {

namespace fs = std::filesystem;

namespace {

// A 90-minute recording decodes in seconds; this only ends a hung ffmpeg.
constexpr std::chrono::milliseconds LAUTHEIT_LIMIT{600'000};
constexpr std::chrono::milliseconds BERICHT_LIMIT{60'000};
// Limits the run for one single picture, which makes it far shorter than the limit for decoding a
// whole sound track.
constexpr std::chrono::milliseconds LEISTENBILD_LIMIT{60'000};

}  // namespace

// Returns the strip by way of its cache file: einmal_machen yields the path, with lautheit_rechnen
// as the step that fills it, and the JSON is then read from disk. A strip just computed and one
// stored earlier thus pass the same checks.
std::optional<nlohmann::json> VorschauCache::erzeuge_lautheit(const fs::path& aufnahme) {
  try {
    const auto stand = stand_von(aufnahme);
    if (!stand) return std::nullopt;
    // The key holds the file name and size but not the modification time, which goes separately to
    // einmal_machen and lautheit_rechnen. The ending keeps the strip apart from other entries of
    // the same recording.
    const std::string schluessel = vorschau_stamm(aufnahme.filename().string(), stand->groesse_bytes) + ".lautheit";
    const fs::path ziel = orte_.get_vorschau_dir() / (schluessel + ".json");
    const auto datei = einmal_machen(schluessel, ziel, stand->mtime,
                                     [&] { return lautheit_rechnen(aufnahme, ziel, stand->mtime); });
    if (!datei) return std::nullopt;
    auto gelesen = json_aus_datei(*datei);
    auto* streifen = std::get_if<nlohmann::json>(&gelesen);
    // A file that does not parse, or that parses to something other than an object, counts as no
    // result.
    if (streifen == nullptr || !streifen->is_object()) return std::nullopt;
    return std::move(*streifen);
  } catch (const std::exception& fehler) {
    protokoll("Lautheit nicht messbar (" + utf8_sicher(aufnahme.filename().string()) + "): " + fehler.what());
  }
  return std::nullopt;
}

// Decodes the sound block by block into PegelRechner, so the samples need not be held in memory as
// a whole, and writes the strip to `ziel`. A recording without a sound track is a valid result and
// gets a file too.
std::optional<fs::path> VorschauCache::lautheit_rechnen(const fs::path& aufnahme, const fs::path& ziel,
                                                        fs::file_time_type aufnahme_mtime) {
  const fs::path ffmpeg = ffmpeg::find_ffmpeg(orte_.get_base_path());
  PegelRechner rechner;
  ++laeufe_;
  const ffmpeg::FfmpegAusgabe lauf = ffmpeg::ffmpeg_bloecke(
      lautheit_befehl(ffmpeg, aufnahme), LAUTHEIT_LIMIT, [&rechner](std::string_view block) { rechner.hinzufuegen(block); });
  bool hat_tonspur = true;
  if (lauf.code != 0 || rechner.proben() == 0) {
    // ffmpeg's words for "no sound stream" differ between versions; the stream
    // report says it plainly.
    ++laeufe_;
    const auto bericht = ffmpeg::ffmpeg_ausgabe(ffmpeg::bericht_befehl(ffmpeg, aufnahme, ffmpeg::Eingabeform::datei_adresse),
                                                BERICHT_LIMIT);
    const auto probe = ffmpeg::probe_auswerten(bericht.fehler);
    // Gives up in three cases: samples arrived but ffmpeg failed, so the strip would be cut short;
    // the report cannot be read; or it shows sound that could not be decoded. With exit code 1, no
    // samples and a report without sound, the code goes on with hat_tonspur false.
    if (rechner.proben() > 0 || !probe || probe->hat_ton) {
      protokoll("Lautheit nicht messbar (" + utf8_sicher(aufnahme.filename().string()) + "): Code " +
                std::to_string(lauf.code) + ": " + ffmpeg::text_ende(lauf.fehler, 300));
      return std::nullopt;
    }
    hat_tonspur = false;
  }
  const fs::path teil = ziel.string() + ".tmp";
  // Taken only now, so the decoding, which may run for minutes, does not hold the lock. It covers
  // both the writing of the part file and its move to the target.
  std::lock_guard<std::mutex> halten(meta_schreib_lock_);
  if (datei_synchron_schreiben(teil, lautheit_json(rechner.pegel_db(), hat_tonspur).dump()) != 0) return std::nullopt;
  if (!einsetzen(teil, ziel, aufnahme_mtime)) return std::nullopt;
  return ziel;
}

std::optional<fs::path> VorschauCache::erzeuge_leistenbild(const fs::path& aufnahme, int zeit_s) {
  try {
    const auto stand = stand_von(aufnahme);
    if (!stand || zeit_s < 0) return std::nullopt;
    // The second is part of the key, so each moment has its own file: for second 75 the name ends
    // in ".t75.jpg".
    const std::string schluessel =
        vorschau_stamm(aufnahme.filename().string(), stand->groesse_bytes) + ".t" + std::to_string(zeit_s);
    const fs::path ziel = orte_.get_vorschau_dir() / (schluessel + ".jpg");
    return einmal_machen(schluessel, ziel, stand->mtime, [&]() -> std::optional<fs::path> {
      const fs::path ffmpeg = ffmpeg::find_ffmpeg(orte_.get_base_path());
      const fs::path teil = ziel.string() + ".tmp";
      std::error_code fehler;
      // A part file left by an interrupted run has to go first. Past the end ffmpeg succeeds
      // without writing, and the leftover would then pass the test for a non-empty file as this
      // run's picture.
      fs::remove(teil, fehler);
      ++laeufe_;
      const auto lauf = ffmpeg::ffmpeg_ausgabe(vorschau_befehl(ffmpeg, aufnahme, teil, zeit_s, LEISTENBILD_BREITE),
                                               LEISTENBILD_LIMIT);
      // Past the end ffmpeg ends with 0 and writes nothing.
      if (lauf.code != 0 || !ist_nichtleere_datei(teil)) {
        fs::remove(teil, fehler);
        return std::nullopt;
      }
      // Passes the modification time read before ffmpeg started, not one read after the run.
      if (!einsetzen(teil, ziel, stand->mtime)) return std::nullopt;
      return ziel;
    });
  } catch (const std::exception& fehler) {
    protokoll("Leistenbild nicht möglich (" + utf8_sicher(aufnahme.filename().string()) + "): " + fehler.what());
  }
  return std::nullopt;
}

}  // namespace fieldreel::library
