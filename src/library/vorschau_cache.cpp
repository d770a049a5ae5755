#include "library/vorschau_cache.hpp"

#include <chrono>
#include <fstream>
#include <system_error>

#include "common/protokoll.hpp"
#include "common/text.hpp"
#include "ffmpeg/ffmpeg_lauf.hpp"
#include "ffmpeg/probe_bericht.hpp"
#include "ffmpeg/render_fehler.hpp"
#include "library/meta_datei.hpp"
#include "library/video_meta.hpp"
#include "library/vorschau_befehl.hpp"

namespace fieldreel::library {

namespace {

constexpr std::chrono::milliseconds META_LIMIT{60'000};
constexpr std::chrono::milliseconds BILD_LIMIT{60'000};
constexpr std::chrono::seconds WARTE_LIMIT{90};
// File systems store times with different precision; within this the cache
// file belongs to the recording's version.
constexpr std::chrono::seconds ZEIT_TOLERANZ{2};

// Size and modification time of a recording; nullopt when it cannot be read.
struct AufnahmeStand {
  std::uintmax_t groesse_bytes = 0;
  fs::file_time_type mtime;
};

std::optional<AufnahmeStand> stand_von(const fs::path& aufnahme) {
  std::error_code fehler;
  if (!fs::is_regular_file(aufnahme, fehler)) return std::nullopt;
  AufnahmeStand stand;
  stand.groesse_bytes = fs::file_size(aufnahme, fehler);
  if (fehler) return std::nullopt;
  stand.mtime = fs::last_write_time(aufnahme, fehler);
  if (fehler) return std::nullopt;
  return stand;
}

bool ist_nichtleere_datei(const fs::path& datei) {
  std::error_code fehler;
  if (!fs::is_regular_file(datei, fehler)) return false;
  const auto groesse = fs::file_size(datei, fehler);
  return !fehler && groesse > 0;
}

// A non-empty cache file made from the recording version with this time.
bool ist_aktuell(const fs::path& datei, fs::file_time_type aufnahme_mtime) {
  if (!ist_nichtleere_datei(datei)) return false;
  std::error_code fehler;
  const auto zeit = fs::last_write_time(datei, fehler);
  if (fehler) return false;
  const auto abstand = zeit > aufnahme_mtime ? zeit - aufnahme_mtime : aufnahme_mtime - zeit;
  return abstand < ZEIT_TOLERANZ;
}

// Gives the finished temporary file the recording's time and moves it onto the target.
bool einsetzen(const fs::path& teil, const fs::path& ziel, fs::file_time_type aufnahme_mtime) {
  std::error_code fehler;
  fs::last_write_time(teil, aufnahme_mtime, fehler);
  if (fehler) protokoll("Vorschau: Zeit nicht setzbar: " + utf8_sicher(teil.filename().string()));
  fs::rename(teil, ziel, fehler);
  return !fehler;
}

std::string name_von(const fs::path& aufnahme) { return aufnahme.filename().string(); }

}  // namespace

VorschauCache::VorschauCache(const Orte& orte) : orte_(orte) {}

nlohmann::json VorschauCache::lies_video_meta(const fs::path& aufnahme) {
  try {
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
    ++laeufe_;
    // Without an output file ffmpeg always ends with code 1 after its report.
    const ffmpeg::FfmpegAusgabe lauf = ffmpeg::ffmpeg_ausgabe(ffmpeg::bericht_befehl(ffmpeg, aufnahme, ffmpeg::Eingabeform::datei_adresse), META_LIMIT);
    nlohmann::json meta = video_meta_aus_bericht(lauf.fehler);
    if (meta.empty()) return meta;

    std::lock_guard<std::mutex> halten(meta_schreib_lock_);
    const fs::path teil = ordner / (stamm + ".json.tmp");
    {
      std::ofstream aus(teil, std::ios::binary | std::ios::trunc);
      aus << meta.dump();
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
  if (ist_aktuell(bild, stand->mtime)) return bild;

  std::shared_ptr<Lauf> lauf;
  bool rechnet_selbst = false;
  {
    std::lock_guard<std::mutex> halten(vorschau_lock_);
    auto eintrag = vorschau_laufend_.find(stamm);
    if (eintrag != vorschau_laufend_.end()) {
      lauf = eintrag->second;
    } else {
      lauf = std::make_shared<Lauf>();
      vorschau_laufend_.emplace(stamm, lauf);
      rechnet_selbst = true;
    }
  }

  if (!rechnet_selbst) {
    std::unique_lock<std::mutex> warten(lauf->lock);
    lauf->ende.wait_for(warten, WARTE_LIMIT, [&] { return lauf->fertig; });
    warten.unlock();
    return ist_nichtleere_datei(bild) ? std::optional<fs::path>(bild) : std::nullopt;
  }

  std::optional<fs::path> ergebnis;
  try {
    // Another request may have finished this key between the first look and the registry.
    ergebnis = ist_aktuell(bild, stand->mtime) ? std::optional<fs::path>(bild)
                                                : bild_rechnen(aufnahme, bild, stand->mtime);
  } catch (const std::exception& fehler) {
    protokoll("Vorschau: kein Bild (" + utf8_sicher(name_von(aufnahme)) + "): " + fehler.what());
  } catch (...) {
    protokoll("Vorschau: kein Bild (" + utf8_sicher(name_von(aufnahme)) + ")");
  }
  {
    std::lock_guard<std::mutex> halten(vorschau_lock_);
    vorschau_laufend_.erase(stamm);
  }
  {
    std::lock_guard<std::mutex> halten(lauf->lock);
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
  for (double zeit_s : {vorschau_zeitpunkt_s(dauer_s), VORSCHAU_ZWEITER_VERSUCH_S}) {
    std::error_code fehler;
    // A run that writes no frame must not leave an earlier attempt's file behind as its result.
    fs::remove(teil, fehler);
    ++laeufe_;
    try {
      const ffmpeg::FfmpegAusgabe lauf = ffmpeg::ffmpeg_ausgabe(vorschau_befehl(ffmpeg, aufnahme, teil, zeit_s), BILD_LIMIT);
      if (lauf.code == 0 && ist_nichtleere_datei(teil)) {
        if (einsetzen(teil, bild, aufnahme_mtime)) return bild;
        letzter_fehler = "Bild nicht einsetzbar";
        continue;
      }
      letzter_fehler = "Code " + std::to_string(lauf.code) + ": " + ffmpeg::text_ende(lauf.fehler, 300);
    } catch (const ffmpeg::RenderFehler& lauf_fehler) {
      letzter_fehler = lauf_fehler.what();
    }
  }
  protokoll("Vorschau: kein Bild (" + utf8_sicher(aufnahme.filename().string()) + "): " + letzter_fehler);
  return std::nullopt;
}

}  // namespace fieldreel::library
