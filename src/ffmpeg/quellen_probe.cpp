/*
 * Probes source files by running ffmpeg and reading its text output, and remembers the results per
 * file version. A cached lookup builds its key from the file's status, searches the map under the
 * lock, runs ffmpeg unlocked on a miss and takes the lock again to store. The cutting probe chains
 * two such lookups, because the rate test needs the duration from the report. The two light probes
 * bypass the cache and turn a failed run into nullopt.
 */
#include "ffmpeg/quellen_probe.hpp"

#include <cerrno>
#include <cstring>

#include <sys/stat.h>

#include "ffmpeg/ffmpeg_lauf.hpp"
#include "ffmpeg/render_fehler.hpp"

namespace fieldreel::ffmpeg {
namespace fs = std::filesystem;

namespace {

constexpr std::chrono::milliseconds PROBE_LIMIT{120'000};
constexpr std::size_t CACHE_MAX_EINTRAEGE = 64;

std::string fehler_art(int nummer) {
  switch (nummer) {
    case ENOENT:
    case ENOTDIR:
      return "Datei nicht gefunden";
    case EACCES:
    case EPERM:
      return "Zugriff verweigert";
    default:
      return std::strerror(nummer);
  }
}

// The stream report of a source, or nullopt when ffmpeg cannot run or answer.
std::optional<std::string> leichter_bericht(const fs::path& ffmpeg, const fs::path& quelle,
                                            std::chrono::milliseconds zeitlimit = PROBE_LIMIT) {
  try {
    return ffmpeg_ausgabe(bericht_befehl(ffmpeg, quelle, Eingabeform::pfad), zeitlimit).fehler;
  } catch (const RenderFehler&) {
    return std::nullopt;
  }
}

}  // namespace

ProbeCache::Schluessel ProbeCache::schluessel_fuer(const fs::path& quelle) {
  std::string pfad = ffmpeg_pfad(quelle);
  struct stat info{};
  if (::stat(pfad.c_str(), &info) != 0)
    throw RenderFehler(CODE_RENDER_FEHLER, "Quelle nicht lesbar (" + fehler_art(errno) + ")");
  // Seconds and nanoseconds are joined into one number, so 5 s and 7 ns give 5000000007 and two
  // writes within the same second still yield different keys.
  std::int64_t mtime_ns = static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec;
  return Schluessel{pfad, static_cast<std::uintmax_t>(info.st_size), mtime_ns};
}

ProbeErgebnis ProbeCache::probe_quelle(const fs::path& ffmpeg, const fs::path& quelle) {
  // The key is taken before ffmpeg runs. If the file changes meanwhile, the result is filed under
  // the old version and the next call probes again.
  Schluessel schluessel = schluessel_fuer(quelle);
  {
    std::lock_guard<std::mutex> halten(lock_);
    auto treffer = proben_.find(schluessel);
    if (treffer != proben_.end()) return treffer->second;
  }
  // Counted before the run, so failed runs count too, while cache hits do not.
  ++laeufe_;
  // Without an output file ffmpeg always exits 1 after its report: the code says nothing.
  FfmpegAusgabe lauf = ffmpeg_ausgabe(bericht_befehl(ffmpeg, quelle, Eingabeform::pfad), PROBE_LIMIT);
  std::optional<ProbeErgebnis> ergebnis = probe_auswerten(lauf.fehler);
  if (!ergebnis) throw RenderFehler(CODE_RENDER_FEHLER, "Quelle nicht lesbar (kein Videostrom)");
  std::lock_guard<std::mutex> halten(lock_);
  // The check comes before the insert, so the map can reach 65 entries; the next store then
  // empties it and starts again with one.
  if (proben_.size() > CACHE_MAX_EINTRAEGE) proben_.clear();
  proben_[schluessel] = *ergebnis;
  return *ergebnis;
}

VfrBefund ProbeCache::vfr_befund(const fs::path& ffmpeg, const fs::path& quelle, std::optional<double> dauer_s) {
  Schluessel schluessel = schluessel_fuer(quelle);
  {
    std::lock_guard<std::mutex> halten(lock_);
    auto treffer = vfr_befunde_.find(schluessel);
    if (treffer != vfr_befunde_.end()) return treffer->second;
  }
  ++laeufe_;
  FfmpegAusgabe lauf;
  try {
    lauf = ffmpeg_ausgabe(vfr_befehl(ffmpeg, quelle, dauer_s.value_or(0.0)), PROBE_LIMIT);
  } catch (const RenderFehler&) {
    // A failed run yields the default finding without storing it, so the next call tries again.
    return VfrBefund{};
  }
  // Unlike the report run, this one has a meaningful exit code: its packet list is evaluated only
  // after code 0.
  if (lauf.code != 0) return VfrBefund{};
  VfrBefund befund = vfr_auswerten(framemd5_pakete(lauf.ausgabe));
  std::lock_guard<std::mutex> halten(lock_);
  if (vfr_befunde_.size() > CACHE_MAX_EINTRAEGE) {
    vfr_befunde_.clear();
    proben_.clear();
  }
  vfr_befunde_[schluessel] = befund;
  return befund;
}

bool ProbeCache::vfr_pruefen(const fs::path& ffmpeg, const fs::path& quelle, std::optional<double> dauer_s) {
  return vfr_befund(ffmpeg, quelle, dauer_s).vfr;
}

ProbeErgebnis ProbeCache::quelle_fuer_schnitt(const fs::path& ffmpeg, const fs::path& quelle) {
  ProbeErgebnis ergebnis = probe_quelle(ffmpeg, quelle);
  // The probed rate must be saved before fps may be overwritten below. The changes touch only this
  // copy, so the cached probe keeps the original rate.
  ergebnis.fps_mittel = ergebnis.fps;
  // Without a rate there is nothing to test, and vfr stays absent rather than false.
  if (!ergebnis.fps) return ergebnis;
  VfrBefund befund = vfr_befund(ffmpeg, quelle, ergebnis.dauer);
  ergebnis.vfr = befund.vfr;
  if (befund.vfr) ergebnis.fps = raster_waehlen(*ergebnis.fps, ergebnis.tbr, befund.median_fps);
  return ergebnis;
}

std::optional<std::pair<int, int>> probe_video_size(const fs::path& ffmpeg, const fs::path& quelle,
                                                    std::chrono::milliseconds zeitlimit) {
  auto bericht = leichter_bericht(ffmpeg, quelle, zeitlimit);
  return bericht ? video_groesse_aus_bericht(*bericht) : std::nullopt;
}

std::optional<double> probe_video_fps(const fs::path& ffmpeg, const fs::path& quelle) {
  auto bericht = leichter_bericht(ffmpeg, quelle);
  return bericht ? video_fps_aus_bericht(*bericht) : std::nullopt;
}

}  // namespace fieldreel::ffmpeg
