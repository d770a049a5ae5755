#pragma once
// The record of one highlight job as the job table keeps it, its public JSON
// form for the job list, the job error codes and the small pure rules around
// them (code narrowing, progress rounding, creation times, labels of videos
// found on disk). Pure; thread-safe (no shared state).

#include <array>
#include <chrono>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "music/vorladung.hpp"
#include "render/render_weg.hpp"

namespace fieldreel::jobs {

// The codes a failed job may carry; shared with the upload versions. Any other
// code becomes the caller's default.
inline constexpr std::array<std::string_view, 18> FEHLER_CODES{
    "keine_szenen",         "render_fehler",       "abgebrochen",          "musik_ungueltig",
    "musik_nicht_geladen",  "musik_pruefsumme",    "musik_url_abgelaufen", "musik_unvollstaendig",
    "musik_lesefehler",     "ausgabe_leer",        "musik_zu_kurz",        "musik_plan_ungueltig",
    "musik_nennung",        "ohne_musik",          "quelle_fehlt",         "platz",
    "fassung_fehler",       "quellen_uneinheitlich"};

// Hint codes of a job (`hinweisCode`). The render's status codes
// (render::STATUS_NAHT_ABWEICHUNG, render::STATUS_RENDER_RUECKFALL) become hint
// codes as they are reported.
inline constexpr const char* HINWEIS_MUSIK_LAEDT = "musik_laedt";
inline constexpr const char* HINWEIS_MUSIK_BEREIT = "musik_bereit";
inline constexpr const char* HINWEIS_EXPORT_LAEUFT = "export_laeuft";

inline constexpr const char* ART_HIGHLIGHT = "highlight";
inline constexpr const char* ART_EXPORT = "export";

enum class JobStatus { wartend, laeuft, fertig, fehler };

// "queued", "running", "done", "error".
std::string_view status_text(JobStatus status);

// One job. Every public field exists from creation; unset values are null
// (empty optionals and null JSON values).
struct HighlightJob {
  std::string id;
  std::string kind = ART_HIGHLIGHT;
  JobStatus status = JobStatus::wartend;
  double progress = 0.0;                     // 0..100, one decimal
  std::string match_label;
  std::string created_at;                    // local ISO time without zone offset
  std::optional<std::string> result_file;    // "Highlights/<name>"
  std::optional<std::string> error;
  std::optional<std::string> hinweis_code;
  nlohmann::json hinweis_werte;              // null or the hint's values
  std::optional<std::string> fehler_code;
  std::optional<render::RenderWeg> render_weg;  // shown by render::render_weg_name
  nlohmann::json musik;                      // music credit summary or null
  nlohmann::json plan;                       // music plan summary or null
  nlohmann::json naht_befund;                // seam findings reported during the render, or null
  // Scope source: while waiting or running the request's own (so the page can
  // tell which recording is being read, kept when it fails), when done the
  // clip note's; or null.
  nlohmann::json quelle;
  std::optional<std::string> umfang;         // games form only; sent only when set
  std::optional<bool> musik_nennung_fehlt;   // set by the job list only; sent only when set

  // Private: when an export ended or any job failed (monotonic); never sent.
  std::optional<std::chrono::steady_clock::time_point> fertig_mono;
  // Private: the music preload, held while the job waits or runs and released
  // once when it ends (taken out of the record first); never sent.
  std::shared_ptr<musik::Vorladung> vorladung;
  // Private: the name of the highlight video an export copies; never sent.
  std::optional<std::string> export_quelle;
};

// A new record: status queued, progress 0, createdAt now, everything else null.
HighlightJob neuer_highlight_job(std::string id, std::string kind, std::string label);

// The public JSON copy of a record: every field of the table, null when unset;
// `umfang` and `musikNennungFehlt` only when set.
nlohmann::json oeffentlich(const HighlightJob& job);

// The code when it is one of FEHLER_CODES, else standard.
std::string code_oder(std::string_view code, std::string_view standard);

// The percentage rounded to one decimal and held within 0..100; a value that is
// not a number gives nullopt (it is then not taken over).
std::optional<double> fortschritt_gerundet(double prozent);

// The label of a video found on disk: "Persoenlich_YYYY-MM-DD_xxxx[.ext]" gives
// "Deine Highlights · DD.MM.YYYY"; any other name loses its extension, a leading
// "Highlights_" and a trailing "_" + 8 digits + "_" + 6 digits (empty: the whole name).
std::string label_aus_dateiname(std::string_view name);

}  // namespace fieldreel::jobs
