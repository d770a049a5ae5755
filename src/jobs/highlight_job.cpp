/*
 * Holds the small rules around a job record: how it starts, how it turns into JSON, and how error
 * codes, percentages and file names are brought into a fixed form. The functions share no mutable
 * state and take no lock, so a caller that passes a record from the job table has to guard it
 * itself. The queue builds records with neuer_highlight_job, stores what fortschritt_gerundet and
 * code_oder let through, and copies records out through oeffentlich.
 */
#include "jobs/highlight_job.hpp"

#include <algorithm>
#include <cmath>
#include <regex>

#include "common/json_zugriff.hpp"
#include "common/zeit.hpp"
#include "jobs/auftrag_label.hpp"

namespace fieldreel::jobs {

using nlohmann::json;

std::string_view status_text(JobStatus status) {
  switch (status) {
    case JobStatus::wartend: return "queued";
    case JobStatus::laeuft: return "running";
    case JobStatus::fertig: return "done";
    case JobStatus::fehler: return "error";
  }
  // Reached only by a value outside the four enumerators, which then reads as an error.
  return "error";
}

HighlightJob neuer_highlight_job(std::string id, std::string kind, std::string label) {
  HighlightJob job;
  job.id = std::move(id);
  job.kind = std::move(kind);
  job.match_label = std::move(label);
  job.created_at = iso_ortszeit(std::chrono::system_clock::now());
  return job;
}

// fertig_mono, vorladung and export_quelle are left out on purpose; a new private field must stay
// out of this list too.
json oeffentlich(const HighlightJob& job) {
  json aus{
      {"id", job.id},
      {"kind", job.kind},
      {"status", status_text(job.status)},
      {"progress", job.progress},
      {"matchLabel", job.match_label},
      {"createdAt", job.created_at},
      {"resultFile", oder_null(job.result_file)},
      {"error", oder_null(job.error)},
      {"hinweisCode", oder_null(job.hinweis_code)},
      {"hinweisWerte", job.hinweis_werte},
      {"fehlerCode", oder_null(job.fehler_code)},
      {"renderWeg", job.render_weg ? json(render::render_weg_name(*job.render_weg)) : json(nullptr)},
      {"musik", job.musik},
      {"plan", job.plan},
      {"nahtBefund", job.naht_befund},
      {"quelle", job.quelle},
  };
  if (job.umfang) aus["umfang"] = *job.umfang;
  if (job.musik_nennung_fehlt) aus["musikNennungFehlt"] = *job.musik_nennung_fehlt;
  return aus;
}

std::string code_oder(std::string_view code, std::string_view standard) {
  const bool bekannt = std::find(FEHLER_CODES.begin(), FEHLER_CODES.end(), code) != FEHLER_CODES.end();
  return std::string(bekannt ? code : standard);
}

std::optional<double> fortschritt_gerundet(double prozent) {
  // Must come before the clamp: comparisons with NaN are false, so std::clamp would hand it back
  // unchanged.
  if (std::isnan(prozent)) return std::nullopt;
  const double begrenzt = std::clamp(prozent, 0.0, 100.0);
  // For example 45.678 becomes 456.78, rounds to 457 and gives 45.7.
  return std::round(begrenzt * 10.0) / 10.0;
}

std::string label_aus_dateiname(std::string_view name) {
  static const std::regex persoenlich(R"(^Persoenlich_([0-9]{4})-([0-9]{2})-([0-9]{2})_[a-z0-9]{4}(\.[^.]*)?$)");
  static const std::regex zeitstempel(R"(_[0-9]{8}_[0-9]{6}$)");
  const std::string ganz(name);
  std::smatch treffer;
  // "Persoenlich_2024-05-09_ab12.mp4" yields the prefix followed by "09.05.2024".
  if (std::regex_match(ganz, treffer, persoenlich))
    return std::string(PERSOENLICH_PRAEFIX) + treffer[3].str() + "." + treffer[2].str() + "." + treffer[1].str();

  std::string rest = ganz;
  const auto punkt = rest.rfind('.');
  // A dot at position 0 starts the name rather than an extension, so ".mp4" stays whole.
  if (punkt != std::string::npos && punkt > 0) rest.erase(punkt);
  constexpr std::string_view VORNE = "Highlights_";
  if (rest.starts_with(VORNE)) rest.erase(0, VORNE.size());
  rest = std::regex_replace(rest, zeitstempel, "");
  // "Highlights_Derby_20240501_183000.mp4" gives "Derby"; "Highlights_.mp4" would leave nothing,
  // so the full name is returned.
  return rest.empty() ? ganz : rest;
}

}  // namespace fieldreel::jobs
