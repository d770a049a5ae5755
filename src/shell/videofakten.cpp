/*
 * Collects frame size, modification time and byte count of one video as JSON, and turns each
 * failed check or exception into null. Cheap path and file checks come before the ffmpeg probe,
 * which alone is given the time limit.
 */
#include "shell/videofakten.hpp"

#include <sys/stat.h>

#include "common/zeit.hpp"
#include "ffmpeg/ffmpeg_lauf.hpp"
#include "ffmpeg/quellen_probe.hpp"

namespace fieldreel::shell {

nlohmann::json video_fakten(const std::filesystem::path& ffmpeg, const std::string& pfad,
                            std::chrono::milliseconds zeitlimit) {
  try {
    if (pfad.empty() || !std::filesystem::path(pfad).is_absolute()) return nullptr;
    const std::string absolut = ffmpeg::ffmpeg_pfad(pfad);
    struct stat info{};
    // stat follows links, so a link to a regular file is accepted.
    if (::stat(absolut.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return nullptr;
    const auto groesse = ffmpeg::probe_video_size(ffmpeg, absolut, zeitlimit);
    if (!groesse) return nullptr;
    nlohmann::json fakten = {{"breite", groesse->first}, {"hoehe", groesse->second}};
    // The status is read again: the probe may have taken a while.
    if (::stat(absolut.c_str(), &info) == 0) {
      fakten["mtime"] = iso_ortszeit(std::chrono::system_clock::from_time_t(info.st_mtime));
      fakten["bytes"] = static_cast<std::int64_t>(info.st_size);
    }
    return fakten;
  } catch (const std::exception&) {
    return nullptr;
  }
}

}  // namespace fieldreel::shell
