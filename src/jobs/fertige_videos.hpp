#pragma once
// The finished highlight videos found in the highlights folder, as job records
// of their own, so that finished work reappears in the job list after a
// restart; and the refresh of a finished job's summaries from its companion
// files. Reads the file system only (through the companion caches);
// thread-safe as far as BegleitCache is; never throws.

#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "jobs/begleit_cache.hpp"

namespace fieldreel::jobs {

// Video endings the folder listing accepts (letter case ignored).
inline constexpr const char* VIDEO_ENDUNGEN[] = {".mp4", ".mov", ".mkv", ".avi", ".webm"};

// Whether the name ends in one of VIDEO_ENDUNGEN, letter case ignored.
bool hat_video_endung(std::string_view name);

// Sets `musik`, `plan`, `musikNennungFehlt` and `quelle` of a public job copy
// from the companion files of the video.
void zusammenfassung_auffrischen(nlohmann::json& job, const std::filesystem::path& video, BegleitCache& cache);

// Public records of the videos in the folder, in descending order of the name:
// id and resultFile "Highlights/<name>", kind "highlight", status "done",
// progress 100, the label from the file name, createdAt from the modification
// time, and the summaries of the companion files. Skipped: names beginning with
// RENDER_ARBEITS_PRAEFIX, names without a video ending, names whose resultFile is in
// `bekannt`, and anything that is not a regular file or cannot be examined
// (companion files and the Export folder therefore never appear). An unreadable
// folder gives an empty list.
std::vector<nlohmann::json> fertige_videos(const std::filesystem::path& highlights_ordner,
                                           const std::set<std::string>& bekannt, BegleitCache& cache);

}  // namespace fieldreel::jobs
