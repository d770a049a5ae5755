/*
 * Drives highlight jobs through the HTTP interface for other tests and judges how they went. A
 * request is submitted with einreichen, whose id goes to verfolgen; that polls the job list into a
 * Verlauf, which pruefe_fertigen_job then checks along with the finished file. Polling can miss
 * short-lived states, so the history is compared as a subsequence and not for equality. The other
 * helpers build requests and test media and look for leftover work files.
 */
#include "highlight_auftraege.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <system_error>
#include <thread>

#include "render/render_konstanten.hpp"
#include "render_medien.hpp"
#include "testumgebung.hpp"

namespace fieldreel::test {

using nlohmann::json;

// extra is merged last, so it can add keys and also replace the basic ones, such as a time that
// differs from clipStart.
json marker(const char* typ, double start, double ende, json extra) {
  json m{{"type", typ}, {"time", start}, {"clipStart", start}, {"clipEnd", ende}};
  m.update(extra);
  return m;
}

json liste(std::uint16_t port) {
  const Antwort antwort = get(port, "/api/highlights");
  EXPECT_EQ(antwort.status, 200);
  // Parsing without exceptions turns a broken answer into a value that is no object. The result is
  // then an empty list, and a polling caller carries on instead of being thrown out.
  const json inhalt = json::parse(antwort.koerper, nullptr, false);
  return inhalt.is_object() && inhalt.contains("jobs") ? inhalt["jobs"] : json::array();
}

// Returns a copy, so the result stays valid when the list was a temporary, as in the polling loops
// below.
std::optional<json> job_suchen(const json& jobs, const std::string& id) {
  for (const json& job : jobs) {
    if (job.value("id", "") == id) return job;
  }
  return std::nullopt;
}

// 202 {jobId} or a failed test.
std::string einreichen(std::uint16_t port, const json& anfrage) {
  const Antwort antwort = post_json(port, "/api/highlights", anfrage.dump());
  EXPECT_EQ(antwort.status, 202) << antwort.koerper;
  const json inhalt = json::parse(antwort.koerper, nullptr, false);
  EXPECT_TRUE(inhalt.is_object() && inhalt.contains("jobId") && inhalt["jobId"].is_string()) << antwort.koerper;
  // Without a JSON object the id is empty; the failure is already recorded by then, but the caller
  // goes on running.
  return inhalt.is_object() ? inhalt.value("jobId", "") : "";
}

// Returns false after two minutes without recording a failure, so the caller must check the
// result. A status shorter than the 20 ms pause can be missed, and an unknown id looks the same as
// a job still waiting.
bool warten_auf_status(std::uint16_t port, const std::string& id, const std::string& status) {
  const auto grenze = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  while (std::chrono::steady_clock::now() < grenze) {
    const std::optional<json> job = job_suchen(liste(port), id);
    if (job && job->value("status", "") == status) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

json einzelbild_anfrage(const std::string& src, int anzahl) {
  json markers = json::array();
  // Each clip lasts 0.04 s, one frame at 25 frames a second, and starts 0.4 s after the one
  // before. For i = 2 it runs from 1.0 to 1.04, so the clips do not touch.
  for (int i = 0; i < anzahl; ++i) markers.push_back(marker("chance", 0.4 * i + 0.2, 0.4 * i + 0.24));
  return json{{"src", src}, {"settings", {{"showLogos", false}}}, {"markers", markers}};
}

// The answer is returned unjudged, so a caller can also test a cancellation that is expected to be
// refused.
Antwort abbrechen(std::uint16_t port, const std::string& id) {
  return senden(port, "POST /api/highlights/" + id + "/abbrechen HTTP/1.0\r\nHost: 127.0.0.1:" + std::to_string(port) +
                          "\r\nContent-Length: 0\r\n\r\n");
}

Verlauf verfolgen(std::uint16_t port, const std::string& id, std::chrono::milliseconds takt) {
  Verlauf verlauf;
  const auto grenze = std::chrono::steady_clock::now() + std::chrono::minutes(5);
  while (std::chrono::steady_clock::now() < grenze) {
    const std::optional<json> job = job_suchen(liste(port), id);
    if (!job) {
      ADD_FAILURE() << "Job " << id << " fehlt in der Liste";
      return verlauf;
    }
    const std::string status = job->value("status", "");
    // A status is noted only when it changes, so the list shows transitions and not the number of
    // polls.
    if (verlauf.status.empty() || verlauf.status.back() != status) verlauf.status.push_back(status);
    // The job is const, so the brackets cannot add a missing key: the list must carry hinweisCode
    // and progress for each job, as null if need be. Null hints are skipped, and the same hint
    // returning after a null is not noted twice.
    const json& hinweis = (*job)["hinweisCode"];
    if (hinweis.is_string() && (verlauf.hinweise.empty() || verlauf.hinweise.back() != hinweis.get<std::string>()))
      verlauf.hinweise.push_back(hinweis.get<std::string>());
    if ((*job)["progress"].is_number()) verlauf.fortschritt.push_back((*job)["progress"].get<double>());
    // Only these two end the tracking. A job that stops in any other status keeps the loop going
    // until the five minutes are over, and ende is then not filled.
    if (status == "done" || status == "error") {
      verlauf.ende = *job;
      return verlauf;
    }
    std::this_thread::sleep_for(takt);
  }
  ADD_FAILURE() << "Job " << id << " endet nicht";
  return verlauf;
}

std::vector<std::string> namen(const fs::path& ordner) {
  std::vector<std::string> liste;
  std::error_code fehler;
  // With the error code a missing folder gives an empty list instead of an exception, so the two
  // checks below answer false for it. Sorting is needed because directory order is not defined.
  for (const auto& e : fs::directory_iterator(ordner, fehler)) liste.push_back(e.path().filename().string());
  std::sort(liste.begin(), liste.end());
  return liste;
}

bool hat_arbeitsnamen(const fs::path& ordner) {
  const auto liste = namen(ordner);
  return std::any_of(liste.begin(), liste.end(), [](const std::string& n) { return n.rfind("_rendering_", 0) == 0; });
}

bool hat_render_ordner(const fs::path& cache_ordner) {
  const auto liste = namen(cache_ordner);
  return std::any_of(liste.begin(), liste.end(),
                     [](const std::string& n) { return n.starts_with(render::ARBEITSORDNER_PRAEFIX); });
}

void mp4_machen(const fs::path& ziel, const std::string& bild, const std::string& ton, 
                const std::vector<std::string>& extra) {
  // ffmpeg applies options to the next file named, so the order matters: inputs first, then extra
  // and the codecs for the output, and the target last.
  std::vector<std::string> argumente = {"-f", "lavfi", "-i", bild};
  if (!ton.empty()) argumente.insert(argumente.end(), {"-f", "lavfi", "-i", ton});
  argumente.insert(argumente.end(), extra.begin(), extra.end());
  argumente.insert(argumente.end(), {"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p"});
  // -shortest ends the file with the shorter stream, so an endless tone source does not keep the
  // encoder running.
  if (!ton.empty()) argumente.insert(argumente.end(), {"-c:a", "aac", "-shortest"});
  argumente.push_back(ziel.string());
  testhilfe::medien_erzeugen(argumente);
}

// Searches greedily from left to right and steps past each match, so one entry cannot serve twice.
// queued, done is found in queued, running, done; done, running is not. An empty teil always fits.
bool ist_teilfolge(const std::vector<std::string>& teil, const std::vector<std::string>& ganz) {
  auto it = ganz.begin();
  for (const std::string& t : teil) {
    it = std::find(it, ganz.end(), t);
    if (it == ganz.end()) return false;
    ++it;
  }
  return true;
}

fs::path pruefe_fertigen_job(const Verlauf& verlauf, const fs::path& highlights,
                             const std::vector<std::string>& hinweise) {
  EXPECT_EQ(verlauf.ende.value("status", ""), "done") << verlauf.ende.dump();
  EXPECT_TRUE(ist_teilfolge(verlauf.status, {"queued", "running", "done"})) << json(verlauf.status).dump();
  // The hints seen must be among the expected ones and in their order, but a missing one is no
  // failure, since it may have fallen between two polls.
  EXPECT_TRUE(ist_teilfolge(verlauf.hinweise, hinweise))
      << json(verlauf.hinweise).dump();
  // Progress is noted on each poll, so equal neighbours are normal; only a step backwards fails.
  EXPECT_TRUE(std::is_sorted(verlauf.fortschritt.begin(), verlauf.fortschritt.end()))
      << json(verlauf.fortschritt).dump();
  EXPECT_EQ(verlauf.ende["progress"], 100);
  EXPECT_EQ(verlauf.ende["renderWeg"], "v2");
  EXPECT_TRUE(verlauf.ende["nahtBefund"].is_null()) << verlauf.ende.dump();
  EXPECT_TRUE(verlauf.ende["hinweisCode"].is_null()) << verlauf.ende.dump();
  EXPECT_TRUE(verlauf.ende["error"].is_null());
  EXPECT_TRUE(verlauf.ende["fehlerCode"].is_null());
  const std::string ergebnis = verlauf.ende.value("resultFile", "");
  EXPECT_EQ(ergebnis.rfind("Highlights/Highlights_", 0), 0u) << ergebnis;
  EXPECT_FALSE(hat_arbeitsnamen(highlights));
  // Only the file name is taken from the result, since its Highlights/ prefix belongs to the
  // server's paths and the caller passes in the real folder.
  const fs::path video = highlights / fs::path(ergebnis).filename();
  EXPECT_TRUE(fs::is_regular_file(video)) << video;
  return video;
}

}  // namespace fieldreel::test
