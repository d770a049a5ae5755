/*
 * Produces preview pictures and metadata with ffmpeg and reuses the stored files while they are
 * current. A picture request settles its key and path in erzeuge_vorschau, passes einmal_machen,
 * where one request computes and others with the same key wait, and reaches bild_rechnen, which
 * asks lies_video_meta for the duration to choose the moment. Results are written under a
 * temporary name and put in place by einsetzen. The map of running keys is shared under one lock,
 * and each running entry has its own lock for signalling its end.
 */
#include "library/vorschau_cache.hpp"

#include <chrono>
#include <fstream>
#include <system_error>

#include "common/protokoll.hpp"
#include "common/text.hpp"
#include "ffmpeg/ffmpeg_lauf.hpp"
#include "ffmpeg/probe_bericht.hpp"
#include "ffmpeg/render_fehler.hpp"
#include "library/cache_datei.hpp"
#include "library/meta_datei.hpp"
#include "library/video_meta.hpp"
#include "library/vorschau_befehl.hpp"

namespace fieldreel::library {

namespace {

constexpr std::chrono::milliseconds META_LIMIT{60'000};
constexpr std::chrono::milliseconds BILD_LIMIT{60'000};
// A waiter can give up before the computing request ends, which may use 60 s for metadata and 60 s
// for each of two picture attempts.
constexpr std::chrono::seconds WARTE_LIMIT{90};

std::string name_von(const fs::path& aufnahme) { return aufnahme.filename().string(); }

}  // namespace

// Only a reference is kept, so orte must outlive the cache.
VorschauCache::VorschauCache(const Orte& orte) : orte_(orte) {}

nlohmann::json VorschauCache::lies_video_meta(const fs::path& aufnahme) {
  try {
    // Taken before ffmpeg runs: if the recording changes meanwhile, the result is stored with the
    // earlier time and can be recognised as outdated.
    const auto stand = stand_von(aufnahme);
    if (!stand) return nlohmann::json::object();
    const fs::path ordner = orte_.get_vorschau_dir();
    const std::string stamm = vorschau_stamm(name_von(aufnahme), stand->groesse_bytes);
    const fs::path datei = ordner / (stamm + ".json");
    if (ist_aktuell(datei, stand->mtime)) {
      nlohmann::json gespeichert = lies_meta_datei(ordner, name_von(aufnahme), stand->groesse_bytes);
      if (!gespeichert.empty()) return gespeichert;
    }

    const fs::path ffmpeg = ffmpeg::find_ffmpeg(orte_.get_base_path());
    // Counted before the start, so a run that fails to start is included.
    ++laeufe_;
    // Without an output file ffmpeg always ends with code 1 after its report.
    const ffmpeg::FfmpegAusgabe lauf = ffmpeg::ffmpeg_ausgabe(ffmpeg::bericht_befehl(ffmpeg, aufnahme, ffmpeg::Eingabeform::datei_adresse), META_LIMIT);
    nlohmann::json meta = video_meta_aus_bericht(lauf.fehler);
    if (meta.empty()) return meta;

    // Two probes of one recording use the same temporary name, so writing and moving must not
    // overlap. The lock is shared by all recordings but is not held during the probe.
    std::lock_guard<std::mutex> halten(meta_schreib_lock_);
    const fs::path teil = ordner / (stamm + ".json.tmp");
    {
      std::ofstream aus(teil, std::ios::binary | std::ios::trunc);
      aus << meta.dump();
      // Closing flushes the buffer, so a full disk may show only now; the check has to come after
      // it. A failed write still returns the metadata, just unstored.
      aus.close();
      if (!aus) return meta;
    }
    einsetzen(teil, datei, stand->mtime);
    return meta;
  } catch (const std::exception& fehler) {
    protokoll("Vorschau: Metadaten nicht lesbar (" + utf8_sicher(name_von(aufnahme)) + "): " + fehler.what());
  } catch (...) {
    protokoll("Vorschau: Metadaten nicht lesbar (" + utf8_sicher(name_von(aufnahme)) + ")");
  }
  return nlohmann::json::object();
}

std::optional<fs::path> VorschauCache::erzeuge_vorschau(const fs::path& aufnahme) {
  std::optional<AufnahmeStand> stand;
  fs::path bild;
  std::string stamm;
  try {
    stand = stand_von(aufnahme);
    if (!stand) return std::nullopt;
    stamm = vorschau_stamm(name_von(aufnahme), stand->groesse_bytes);
    bild = orte_.get_vorschau_dir() / (stamm + ".jpg");
  } catch (const std::exception&) {
    return std::nullopt;
  }
  // The lambda captures locals by reference, which holds because einmal_machen calls it on this
  // thread before returning.
  return einmal_machen(stamm, bild, stand->mtime, [&] { return bild_rechnen(aufnahme, bild, stand->mtime); });
}

std::optional<fs::path> VorschauCache::einmal_machen(const std::string& schluessel, const fs::path& ziel,
                                                     fs::file_time_type aufnahme_mtime,
                                                     const std::function<std::optional<fs::path>()>& rechnen) {
  if (ist_aktuell(ziel, aufnahme_mtime)) return ziel;

  std::shared_ptr<Lauf> lauf;
  bool rechnet_selbst = false;
  {
    std::lock_guard<std::mutex> halten(vorschau_lock_);
    auto eintrag = vorschau_laufend_.find(schluessel);
    if (eintrag != vorschau_laufend_.end()) {
      // The shared pointer keeps the entry alive for waiters after the computing request has
      // erased it from the map.
      lauf = eintrag->second;
    } else {
      lauf = std::make_shared<Lauf>();
      vorschau_laufend_.emplace(schluessel, lauf);
      rechnet_selbst = true;
    }
  }

  if (!rechnet_selbst) {
    std::unique_lock<std::mutex> warten(lauf->lock);
    // The predicate covers an end signalled before the wait began as well as spurious wake-ups.
    lauf->ende.wait_for(warten, WARTE_LIMIT, [&] { return lauf->fertig; });
    warten.unlock();
    // The file decides, not the signal: after a failure or a timeout an existing non-empty file is
    // still returned, without comparing its time.
    return ist_nichtleere_datei(ziel) ? std::optional<fs::path>(ziel) : std::nullopt;
  }

  std::optional<fs::path> ergebnis;
  try {
    // Another request may have finished this key between the first look and the registry.
    ergebnis = ist_aktuell(ziel, aufnahme_mtime) ? std::optional<fs::path>(ziel) : rechnen();
  } catch (const std::exception& fehler) {
    protokoll("Vorschau: nicht gemacht (" + utf8_sicher(ziel.filename().string()) + "): " + fehler.what());
  } catch (...) {
    protokoll("Vorschau: nicht gemacht (" + utf8_sicher(ziel.filename().string()) + ")");
  }
  {
    std::lock_guard<std::mutex> halten(vorschau_lock_);
    // Reached even when rechnen throws, because the handlers above swallow it; a key left in the
    // map would make later requests without a current file wait in vain.
    vorschau_laufend_.erase(schluessel);
  }
  {
    std::lock_guard<std::mutex> halten(lauf->lock);
    // Set under the lock so that a waiter cannot miss the notification between testing the flag
    // and going to sleep.
    lauf->fertig = true;
  }
  lauf->ende.notify_all();
  return ergebnis;
}

std::optional<fs::path> VorschauCache::bild_rechnen(const fs::path& aufnahme, const fs::path& bild,
                                                    fs::file_time_type aufnahme_mtime) {
  const nlohmann::json meta = lies_video_meta(aufnahme);
  std::optional<double> dauer_s;
  if (auto wert = meta.find("dauer"); wert != meta.end() && wert->is_number()) dauer_s = wert->get<double>();

  const fs::path ffmpeg = ffmpeg::find_ffmpeg(orte_.get_base_path());
  const fs::path teil = bild.string() + ".tmp";
  std::string letzter_fehler;
  // A duration of 5400 s tries 540 s and then 0 s; an unknown one tries 30 s and then 0 s.
  for (double zeit_s : {vorschau_zeitpunkt_s(dauer_s), VORSCHAU_ZWEITER_VERSUCH_S}) {
    std::error_code fehler;
    // A run that writes no frame must not leave an earlier attempt's file behind as its result.
    fs::remove(teil, fehler);
    ++laeufe_;
    try {
      const ffmpeg::FfmpegAusgabe lauf = ffmpeg::ffmpeg_ausgabe(vorschau_befehl(ffmpeg, aufnahme, teil, zeit_s), BILD_LIMIT);
      // Exit code 0 alone does not prove a picture: ffmpeg can succeed without writing a frame
      // when the seek lands past the end.
      if (lauf.code == 0 && ist_nichtleere_datei(teil)) {
        if (einsetzen(teil, bild, aufnahme_mtime)) return bild;
        letzter_fehler = "Bild nicht einsetzbar";
        continue;
      }
      letzter_fehler = "Code " + std::to_string(lauf.code) + ": " + ffmpeg::text_ende(lauf.fehler, 300);
    } catch (const ffmpeg::RenderFehler& lauf_fehler) {
      // A failed run counts as one lost attempt and the loop goes on; other exceptions leave the
      // function and are logged by einmal_machen.
      letzter_fehler = lauf_fehler.what();
    }
  }
  // Names the error of the last attempt only.
  protokoll("Vorschau: kein Bild (" + utf8_sicher(aufnahme.filename().string()) + "): " + letzter_fehler);
  return std::nullopt;
}

}  // namespace fieldreel::library
