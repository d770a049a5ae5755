#pragma once
// The highlight job queue: accepted render requests become jobs that wait in
// one first-in-first-out queue and are run strictly one after another by a
// single worker thread; the job list shows them together with the finished
// videos found in the highlights folder.
//
// Ownership: start-up builds one queue and passes it to the routes (no
// singleton); the queue owns its worker thread. starten() starts the worker;
// anhalten() (also run by the destructor) asks a running render to abort,
// lets the worker finish that job and joins it. Jobs live in memory only.
//
// Thread safety: every public member may be called from any thread. The jobs
// lock guards the job table, every record and the queue; it is held only for
// short updates and copies, never while rendering or reading files. Render
// callbacks update the record under that lock and do nothing once the job has
// left the table. The worker never lets an exception escape: a render failure
// becomes a failed job with its code narrowed to FEHLER_CODES (default
// "render_fehler"), and the worker goes on with the next job.
//
// Music: a job with library music holds its preload (musik::Vorladung) from
// creation to its end; the job list shows the preload's state as the hint of a
// waiting job ("musik_laedt", "musik_bereit") and fails a waiting job whose
// preload failed. Every way out of a job (run, cancelled, failed by the list,
// skipped, the queue destroyed) releases the preload once, outside the jobs
// lock. The render gets the preload's warte as its music provider; the wait
// also ends when the job is cancelled or the queue stops.
//
// Export jobs (kind "export") share the queue and the worker: one job per
// highlight video while it waits or runs; a finished or failed export leaves
// the table on the first job list EXPORT_JOB_AUFBEWAHRUNG after its end.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/orte.hpp"
#include "jobs/begleit_cache.hpp"
#include "jobs/highlight_job.hpp"
#include "jobs/render_anfrage.hpp"
#include "music/vorladung.hpp"
#include "platform/belegungen.hpp"
#include "render/einzel_render.hpp"

namespace fieldreel::jobs {

// Renders one accepted request on the worker thread and gives the result's
// file name relative to the highlights folder. `schalter` is the value of the
// server switch render_v2 (genau when on). Fails with RenderFehler (or any
// other exception). Must honour `rueckmeldung.abbruch`.
using RenderFunktion = std::function<render::RenderErgebnis(const RenderAuftrag& auftrag, render::RenderWeg schalter,
                                                            const render::Rueckmeldung& rueckmeldung)>;
// One accepted export: the highlight video to copy and what its card shows.
struct ExportAuftrag {
  std::string job_id;                               // set by export_einreihen
  std::string quelle_name;                          // the video's name in the highlights folder
  std::string ziel_name;                            // the result's name in Highlights/Export
  nlohmann::json credit;                            // the music credit the card names
  std::optional<std::vector<std::string>> zeilen;   // the card's lines; absent: the defaults
};

// Makes one export on the worker thread: quelle (in the highlights folder) with
// its end card to ziel (in its Export folder). Fails with RenderFehler (or any
// other exception); must honour `rueckmeldung.abbruch`.
using ExportFunktion = std::function<void(const ExportAuftrag& auftrag, const std::filesystem::path& quelle,
                                          const std::filesystem::path& ziel, const render::Rueckmeldung& rueckmeldung)>;

// Reads the server switch render_v2 (see render_v2_aktiv); asked once per job.
using SchalterAbfrage = std::function<bool()>;

// The monotonic clock by which the queue times the end of its jobs; called
// under the jobs lock, so it must not call back into the queue.
using MonoUhr = std::function<std::chrono::steady_clock::time_point()>;

// What renders the jobs and which requests it can render.
struct Renderer {
  RenderFunktion rendern;
  Faehigkeiten faehig;
  ExportFunktion exportieren;  // empty: an export job fails with render_fehler
};

// Jobs that may wait at once (the running one not counted); a coach queues a
// handful, so more is a runaway script.
inline constexpr std::size_t WARTEND_HOECHSTENS = 50;

// What cancelling one job found.
enum class AbbruchFolge {
  abgebrochen,  // it waited and is removed from the queue, or it runs and is asked to abort
  unbekannt,    // no job of the table has this id
  beendet,      // it is done or failed already; nothing changed
};

// How long a finished or failed export stays in the job list.
inline constexpr std::chrono::seconds EXPORT_JOB_AUFBEWAHRUNG{600};

inline constexpr const char* WARTESCHLANGE_VOLL_TEXT =
    "Zu viele Aufträge in der Warteschlange. Bitte warten, bis einige fertig sind.";

class HighlightWarteschlange {
 public:
  // render_v2 empty: the switch counts as on. belegungen: the process's files in
  // use; a running job holds every source recording in it, so that the
  // recording is neither deleted nor renamed under the render. laden: how
  // library music is fetched (tests point it at a store of their own). uhr
  // empty: std::chrono::steady_clock (tests step a clock of their own).
  HighlightWarteschlange(const Orte& orte, platform::Belegungen& belegungen, Renderer renderer,
                         SchalterAbfrage render_v2 = {}, musik::LadeOptionen laden = {}, MonoUhr uhr = {});
  ~HighlightWarteschlange();

  HighlightWarteschlange(const HighlightWarteschlange&) = delete;
  HighlightWarteschlange& operator=(const HighlightWarteschlange&) = delete;

  // Starts the worker thread; later calls do nothing. Throws std::system_error
  // when the thread cannot be started.
  void starten();
  // Stops taking jobs: a running render is asked to abort (it then fails with
  // its code, normally "abgebrochen"), the worker is joined; waiting jobs stay
  // queued. Idempotent.
  void anhalten();

  // Puts a new job of kind "highlight" into the table (status "queued", the
  // request's label, `umfang` for the games form, the request's preload with
  // hint "musik_laedt") and the request into the queue; gives the job id (the
  // request's, or a new one when it has none). Nullopt, with nothing added and
  // the preload released, when WARTEND_HOECHSTENS jobs already wait: each
  // waiting request holds its checked order in memory until it runs.
  std::optional<std::string> einreihen(RenderAuftrag auftrag);

  // Puts an export job (kind "export", the video's label, hint "export_laeuft")
  // into the table and the queue and gives its id; when an export of the same
  // video waits or runs already, gives that job's id and adds nothing.
  // Nullopt, with nothing added, when WARTEND_HOECHSTENS jobs already wait.
  // While it runs, the job holds its source in the registry of files in use.
  std::optional<std::string> export_einreihen(ExportAuftrag auftrag);

  // Cancels one job. A waiting job leaves the queue at once; a running one has
  // its render asked to abort (the cancel flag its ffmpeg runs watch) and
  // ends when the current ffmpeg child is killed. Either way the job ends
  // "error" with fehlerCode "abgebrochen" and error "Abgebrochen.", and the
  // render leaves no working file. A render that completes before it notices
  // the request stays done. Does not wait for the render to end.
  AbbruchFolge abbrechen(const std::string& id);

  // The job list: public copies of the jobs in creation order (finished ones
  // refreshed from their companion files, those whose video is gone dropped,
  // also from the table), then the finished videos of the highlights folder
  // that no job names. Never fails for unreadable files.
  std::vector<nlohmann::json> liste();

  // Whether a job is running (upload versions wait meanwhile).
  bool hat_laufenden_job() const;

  // Waits until no job is queued or running, or the worker is stopped, at
  // most `hoechstens`; true when the queue ran empty.
  bool abwarten(std::chrono::milliseconds hoechstens);

  const Faehigkeiten& faehigkeiten() const { return renderer_.faehig; }
  // The music preloads of this queue's jobs.
  musik::MusikVorlader& vorlader() { return vorlader_; }
  BegleitCache& begleit_cache() { return begleit_cache_; }

 private:
  // A waiting job: its checked order without the request body, which may be
  // large and which the render does not read.
  struct Wartend {
    RenderAuftrag auftrag;             // for an export only its job id
    bool braucht_genauen_weg = false;  // music or a sponsor card, whatever the switch says
    std::optional<ExportAuftrag> export_auftrag;
  };

  void arbeiten_();
  void ausfuehren_(Wartend& wartend);
  // Takes the job's preload out of its record and releases it (once).
  void vorladung_freigeben_(const std::string& id);
  // The music provider of a running job: its preload's warte, ended by a cancel or stop.
  musik::MusikAnbieter musik_anbieter_(std::shared_ptr<musik::Vorladung> vorladung);
  void exportieren_(const ExportAuftrag& auftrag);
  void fehlschlagen_(const std::string& id, std::string text, std::string code);
  // The failure of a job's work as fehlschlagen_ records it: a RenderFehler
  // keeps its code (narrowed), anything else is render_fehler.
  void fehlschlag_einordnen_(const std::string& id, const std::exception_ptr& fehler);
  render::Rueckmeldung rueckmeldung_fuer_(const std::string& id);
  void als_abgebrochen_(HighlightJob& job);  // caller holds jobs_lock_
  // The hint of a waiting job from its preload's state; a failed preload fails
  // the job and its handle moves to gescheitert. Caller holds jobs_lock_.
  void vorladung_zeigen_(HighlightJob& job, std::vector<std::shared_ptr<musik::Vorladung>>& gescheitert);
  HighlightJob* finde_(const std::string& id);  // caller holds jobs_lock_

  const Orte& orte_;
  platform::Belegungen& belegungen_;
  Renderer renderer_;
  SchalterAbfrage render_v2_;
  MonoUhr uhr_;
  BegleitCache begleit_cache_;
  musik::MusikVorlader vorlader_;

  mutable std::mutex jobs_lock_;  // guards jobs_, warteschlange_, aktiv_, stopp_
  std::condition_variable neue_arbeit_;  // a job was queued or stopping began
  std::condition_variable leerlauf_;     // a job ended or stopping began
  std::vector<HighlightJob> jobs_;       // in creation order
  std::deque<Wartend> warteschlange_;
  bool aktiv_ = false;   // the worker is running a job
  bool stopp_ = false;
  std::atomic<bool> abbrechen_{false};  // stopping; read by the running render without the lock
  // The running job was cancelled; set and reset under jobs_lock_ (reset when
  // a job starts), read by its render without the lock.
  std::atomic<bool> job_abbrechen_{false};
  std::thread arbeiter_;
};

}  // namespace fieldreel::jobs
