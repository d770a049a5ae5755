/*
 * Turns video files in a folder into finished job records. The listing collects and sorts names,
 * filters out work files and jobs already known, then builds a record from the name and time stamp
 * of each remaining file. The summaries come from companion files through the cache, by a step
 * that can also refresh an existing record.
 */
#include "jobs/fertige_videos.hpp"

#include <algorithm>
#include <chrono>
#include <system_error>

#include "common/dateinamen.hpp"
#include "common/text.hpp"
#include "common/zeit.hpp"
#include "jobs/highlight_job.hpp"
#include "jobs/job_zusammenfassung.hpp"

namespace fieldreel::jobs {

namespace fs = std::filesystem;
using nlohmann::json;

// Lower-cases the name first, so "Clip.MP4" matches ".mp4".
bool hat_video_endung(std::string_view name) {
  const std::string klein_name = klein(name);
  return std::any_of(std::begin(VIDEO_ENDUNGEN), std::end(VIDEO_ENDUNGEN),
                     [&](const char* endung) { return std::string_view(klein_name).ends_with(endung); });
}

void zusammenfassung_auffrischen(json& job, const fs::path& video, BegleitCache& cache) {
  auto [musik, plan] = musik_und_plan(cache.sidecar_lesen(video));
  // Has to come before musik is moved from in the next step. The cache is asked about a missing
  // credit only when there is no music entry.
  job["musikNennungFehlt"] = musik.is_null() && cache.musik_nennung_fehlt(video);
  job["musik"] = std::move(musik);
  job["plan"] = std::move(plan);
  job["quelle"] = quelle_aus_vermerk(cache.lizenz_lesen(video));
}

std::vector<json> fertige_videos(const fs::path& highlights_ordner, const std::set<std::string>& bekannt,
                                 BegleitCache& cache) {
  std::vector<std::string> namen;
  std::error_code fehler;
  fs::directory_iterator eintraege(highlights_ordner, fehler);
  // A folder that cannot be opened, for instance because it does not exist yet, means no videos.
  if (fehler) return {};
  for (const fs::directory_iterator ende; eintraege != ende; eintraege.increment(fehler)) {
    if (fehler) break;
    namen.push_back(eintraege->path().filename().string());
  }
  // Directory order is unspecified; sorting gives a stable list, with "b.mp4" before "a.mp4".
  std::sort(namen.begin(), namen.end(), std::greater<>());

  std::vector<json> videos;
  for (const std::string& name : namen) {
    if (name.starts_with(RENDER_ARBEITS_PRAEFIX) || !hat_video_endung(name)) continue;
    const std::string ergebnis = std::string(HIGHLIGHTS_PRAEFIX) + name;
    // A job in the caller's list already stands for this file, so a second record would show it
    // twice.
    if (bekannt.contains(ergebnis)) continue;
    const fs::path video = highlights_ordner / name;
    const auto stempel = datei_stempel(video);
    // Without a stamp there is no creation time to report, for example when the file was deleted
    // after the listing.
    if (!stempel) continue;

    // The result path serves as the id, so the same file keeps its id from one call to the next.
    HighlightJob job = neuer_highlight_job(ergebnis, ART_HIGHLIGHT, label_aus_dateiname(name));
    job.status = JobStatus::fertig;
    job.progress = 100.0;
    job.result_file = ergebnis;
    // The stamp counts nanoseconds, while the system clock may tick more coarsely. The cast cuts
    // the rest off: with microsecond ticks, 1,500,999 ns become 1,500 ticks.
    job.created_at = iso_ortszeit(std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(std::chrono::nanoseconds(stempel->mtime_ns))));
    json aus = oeffentlich(job);
    zusammenfassung_auffrischen(aus, video, cache);
    videos.push_back(std::move(aus));
  }
  return videos;
}

}  // namespace fieldreel::jobs
