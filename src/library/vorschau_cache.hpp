#pragma once
// Preview images and metadata of recordings, worked out once per recording
// version with short ffmpeg runs and kept as small files in the preview folder.
//
// Files of one recording share its cache key (vorschau_stamm: name without
// extension, "__", size in bytes): key + ".jpg" (one frame, 360 px wide, JPEG)
// and key + ".json" ({dauer, breite, hoehe}, each only when found), and for the
// timeline key + ".lautheit.json" (the loudness strip) and key + ".t<s>.jpg"
// (small pictures at whole seconds), all written under ".tmp" and moved onto
// the final name. Each cache file carries the
// modification time of the recording it was made from, so a recording replaced
// under the same name and with the same size (a new modification time) is not
// served the old picture: a cache file whose time differs from the recording's
// by 2 s or more counts as missing and is made again.
//
// Thread-safe. For one key only one request runs ffmpeg for the picture; the
// others wait for it (at most 90 s) and take its result. Different keys are
// made in parallel. Metadata probes are not guarded: two first requests may both
// probe, and their equal results are written one after the other. No lock is
// held while ffmpeg runs. Nothing here throws; a failure leaves the cache
// without the entry, and the next request tries again.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "common/orte.hpp"

namespace fieldreel::library {

// Makes and keeps the previews and metadata of the recordings; one per program,
// built by start-up and passed to the routes and the recording deletion.
class VorschauCache {
 public:
  // ffmpeg is looked up through find_ffmpeg(orte.get_base_path()) on each use.
  explicit VorschauCache(const Orte& orte);

  // The metadata of a recording (may be empty, never fails). A stored metadata
  // file of the same recording version is returned as it is; otherwise ffmpeg
  // reports on the recording (60 s at most), and a result with at least one
  // value is stored. An empty result is not stored.
  nlohmann::json lies_video_meta(const std::filesystem::path& aufnahme);

  // The path of the recording's preview image, made if needed; nullopt when
  // none can be made (no ffmpeg, no picture at the chosen moment nor at 0 s, an
  // unreadable recording, a wait for another request that ran out).
  std::optional<std::filesystem::path> erzeuge_vorschau(const std::filesystem::path& aufnahme);

  // The loudness strip of a recording (lautheit_json), made if needed: the
  // first sound stream decoded once (10 min at most), the picture streams not
  // even read, and stored as key + ".lautheit.json" beside the metadata. A
  // recording without sound gets a stored strip with "tonspur": false. nullopt
  // when it cannot be measured (no ffmpeg, an unreadable recording, a wait
  // for another request that ran out). One run per key at a time, as with the
  // preview image.
  std::optional<nlohmann::json> erzeuge_lautheit(const std::filesystem::path& aufnahme);

  // The path of a small picture (LEISTENBILD_BREITE wide) of the recording at
  // the whole second `zeit_s`, made if needed and stored as key + ".t<zeit_s>.jpg";
  // nullopt when ffmpeg gives no frame there (a moment past the end, an
  // unreadable recording) or a wait ran out. One run per key and moment at a time.
  std::optional<std::filesystem::path> erzeuge_leistenbild(const std::filesystem::path& aufnahme, int zeit_s);

  // How many ffmpeg runs this cache has started (metadata and frame runs).
  std::size_t ffmpeg_laeufe() const { return laeufe_.load(); }

 private:
  // The end of one key's computation, which waiting requests wait for.
  struct Lauf {
    std::mutex lock;  // guards fertig
    std::condition_variable ende;
    bool fertig = false;
  };

  // Makes `ziel` with `rechnen` unless it is current; while one request runs
  // `rechnen` for `schluessel`, the others wait for it (WARTE_LIMIT) and take
  // its file. An exception of `rechnen` is logged and gives nullopt.
  std::optional<std::filesystem::path> einmal_machen(const std::string& schluessel, const std::filesystem::path& ziel,
                                                     std::filesystem::file_time_type aufnahme_mtime,
                                                     const std::function<std::optional<std::filesystem::path>()>& rechnen);
  std::optional<std::filesystem::path> lautheit_rechnen(const std::filesystem::path& aufnahme,
                                                        const std::filesystem::path& ziel,
                                                        std::filesystem::file_time_type aufnahme_mtime);
  std::optional<std::filesystem::path> bild_rechnen(const std::filesystem::path& aufnahme,
                                                    const std::filesystem::path& bild,
                                                    std::filesystem::file_time_type aufnahme_mtime);

  const Orte& orte_;
  std::mutex vorschau_lock_;  // guards vorschau_laufend_
  std::map<std::string, std::shared_ptr<Lauf>> vorschau_laufend_;  // by cache file name without extension
  std::mutex meta_schreib_lock_;  // guards writing and replacing metadata files
  std::atomic<std::size_t> laeufe_{0};
};

}  // namespace fieldreel::library
