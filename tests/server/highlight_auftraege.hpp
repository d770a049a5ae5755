#pragma once
// What the acceptance tests of highlight jobs share: recordings made by ffmpeg,
// markers, posting a render request, reading and polling the job list over
// HTTP, and looking for working files the render may leave behind.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "testumgebung.hpp"

namespace fieldreel::test {

namespace fs = std::filesystem;

// A marker of the interface's form; `extra` is laid over it.
nlohmann::json marker(const char* typ, double start, double ende, nlohmann::json extra = nlohmann::json::object());

// The "jobs" of GET /api/highlights (a failed test and an empty list when the
// answer is not 200 with a list).
nlohmann::json liste(std::uint16_t port);
std::optional<nlohmann::json> job_suchen(const nlohmann::json& jobs, const std::string& id);

// 202 {jobId} of POST /api/highlights, or a failed test and an empty id.
std::string einreichen(std::uint16_t port, const nlohmann::json& anfrage);

// The answer of POST /api/highlights/<id>/abbrechen without a body.
Antwort abbrechen(std::uint16_t port, const std::string& id);

// What polling the job list saw of one job, until it ended.
struct Verlauf {
  std::vector<std::string> status;       // distinct values in the order seen
  std::vector<std::string> hinweise;     // distinct non-null hint codes in the order seen
  std::vector<double> fortschritt;       // every progress value seen
  nlohmann::json ende;                   // the record once done or error
};

// Polls GET /api/highlights until the job is done or failed. A render of a few
// seconds of 1080p may take a while on a slow machine: the limit only keeps a
// broken worker from hanging the test.
// takt: the pause between two polls (short to see brief hints).
Verlauf verfolgen(std::uint16_t port, const std::string& id,
                  std::chrono::milliseconds takt = std::chrono::milliseconds(50));

// Polls the job list until the job has the status, with a bound that only
// keeps a broken worker from hanging the test.
bool warten_auf_status(std::uint16_t port, const std::string& id, const std::string& status);

// A request of `anzahl` scenes of one frame each (25 fps), 0.4 s apart, so none
// merge: a render of many sections, one ffmpeg run each.
nlohmann::json einzelbild_anfrage(const std::string& src, int anzahl);

// The names in a folder, sorted; empty when it cannot be read.
std::vector<std::string> namen(const fs::path& ordner);
// Whether the folder holds a "_rendering_" working-name file.
bool hat_arbeitsnamen(const fs::path& ordner);
// Whether the cache folder holds a render's working folder ("highlight_…").
bool hat_render_ordner(const fs::path& cache_ordner);

// True when every element of `teil` appears in `ganz`, in the same order.
bool ist_teilfolge(const std::vector<std::string>& teil, const std::vector<std::string>& ganz);

// The hints of a render without music, in their order.
inline const std::vector<std::string> RENDER_HINWEISE{"rendern", "ton_mischen", "naht_pruefen"};

// A finished job as the user sees it: every hint it went through is one of
// `hinweise`, in their order; progress never fell; the seam check raised no
// finding; the video is in the highlights folder under its final name only.
// Gives the video's path.
fs::path pruefe_fertigen_job(const Verlauf& verlauf, const fs::path& highlights,
                             const std::vector<std::string>& hinweise = RENDER_HINWEISE);

// An H.264 MP4 from lavfi sources (`ton` empty: without sound), `extra` before the codecs.
void mp4_machen(const fs::path& ziel, const std::string& bild, const std::string& ton,
                const std::vector<std::string>& extra = {});

}  // namespace fieldreel::test
