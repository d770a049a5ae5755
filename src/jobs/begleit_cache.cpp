/*
 * Remembers the parsed companion files of videos under the file's stamp, so that a repeated poll
 * costs a stat instead of a parse. The two JSON readers share one path: take the stamp, look in
 * the map under the lock, read without the lock, then lock again and store. The marker test
 * follows the same steps with a map of its own, but leaves the answer to the JSON cache when a
 * companion file exists.
 */
#include "jobs/begleit_cache.hpp"

#include <sys/stat.h>

#include <system_error>

#include "render/begleitdateien.hpp"
#include "render/mp4_boxen.hpp"

namespace fieldreel::jobs {

namespace fs = std::filesystem;
using nlohmann::json;

std::optional<DateiStempel> datei_stempel(const fs::path& pfad) {
  struct stat angaben {};
  if (::stat(pfad.c_str(), &angaben) != 0 || !S_ISREG(angaben.st_mode)) return std::nullopt;
  DateiStempel stempel;
  stempel.mtime_ns =
      static_cast<std::int64_t>(angaben.st_mtim.tv_sec) * 1000000000LL + static_cast<std::int64_t>(angaben.st_mtim.tv_nsec);
  stempel.groesse_bytes = static_cast<std::uintmax_t>(angaben.st_size);
  return stempel;
}

template <typename Leser>
json BegleitCache::gecacht_lesen_(const std::string& art, const fs::path& datei, Leser&& lesen) {
  // The stamp is taken before the reading. If the file changes in between, its new content is
  // stored under the old stamp, so the next call sees a difference and reads again.
  const auto stempel = datei_stempel(datei);
  if (!stempel) return nullptr;
  const Schluessel schluessel{art, datei.string()};
  {
    std::lock_guard<std::mutex> sperre(sidecar_lock_);
    const auto it = sidecar_cache_.find(schluessel);
    if (it != sidecar_cache_.end() && it->second.stempel == *stempel) return it->second.wert;
  }
  ++lesevorgaenge_;
  std::optional<json> gelesen;
  try {
    gelesen = lesen();
  } catch (...) {
    gelesen.reset();
  }
  // Damaged content, or JSON that is no object, is stored as null too and is not parsed again
  // until the stamp changes.
  json wert = gelesen && gelesen->is_object() ? std::move(*gelesen) : json(nullptr);
  std::lock_guard<std::mutex> sperre(sidecar_lock_);
  // With a limit of 1000 the map grows to 1001 entries, and the next new key empties it; renewing
  // a known key does not.
  if (sidecar_cache_.size() > BEGLEIT_CACHE_MAX && !sidecar_cache_.contains(schluessel)) sidecar_cache_.clear();
  sidecar_cache_[schluessel] = Eintrag{*stempel, wert};
  return wert;
}

json BegleitCache::sidecar_lesen(const fs::path& video) {
  return gecacht_lesen_("musik", render::sidecar_pfad(video), [&] { return render::lies_sidecar(video); });
}

json BegleitCache::lizenz_lesen(const fs::path& video) {
  return gecacht_lesen_("lizenz", render::lizenz_sidecar_pfad(video), [&] { return render::lies_lizenz_sidecar(video); });
}

bool BegleitCache::sidecar_kaputt(const fs::path& video) {
  std::error_code fehler;
  // Asked first because sidecar_lesen gives null for a missing file as well.
  if (!fs::exists(render::sidecar_pfad(video), fehler)) return false;
  return sidecar_lesen(video).is_null();
}

bool BegleitCache::musik_nennung_fehlt(const fs::path& video) {
  std::error_code fehler;
  if (fs::exists(render::sidecar_pfad(video), fehler)) return sidecar_lesen(video).is_null();
  const auto stempel = datei_stempel(video);
  if (!stempel) return false;
  const std::string schluessel = video.string();
  {
    std::lock_guard<std::mutex> sperre(sidecar_lock_);
    const auto it = kennung_cache_.find(schluessel);
    if (it != kennung_cache_.end() && it->second.stempel == *stempel) return it->second.hat_kennung;
  }
  ++lesevorgaenge_;
  const bool hat_kennung = render::musik_kennung_schnell(video);
  std::lock_guard<std::mutex> sperre(sidecar_lock_);
  if (kennung_cache_.size() > BEGLEIT_CACHE_MAX && !kennung_cache_.contains(schluessel)) kennung_cache_.clear();
  kennung_cache_[schluessel] = Kennung{*stempel, hat_kennung};
  return hat_kennung;
}

}  // namespace fieldreel::jobs
