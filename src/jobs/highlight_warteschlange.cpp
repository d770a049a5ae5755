/*
 * Runs render and export jobs one at a time on a worker thread and keeps their records for the job
 * list. einreihen and export_einreihen add a record to jobs_ and an order to warteschlange_ under
 * one lock; arbeiten_ takes the front order and ausfuehren_ renders it or passes it to
 * exportieren_. Records are looked up again by id after each unlocked stretch, because the table
 * may have changed meanwhile. Two atomic flags carry the wish to stop into running work:
 * abbrechen_ for the whole queue, job_abbrechen_ for the current job. liste also changes state: it
 * fails waiting jobs whose music failed and drops outdated records.
 */
#include "jobs/highlight_warteschlange.hpp"

#include <algorithm>
#include <set>
#include <system_error>

#include "common/dateinamen.hpp"
#include "common/faden.hpp"
#include "common/json_zugriff.hpp"
#include "common/protokoll.hpp"
#include "common/typ_name.hpp"
#include "ffmpeg/render_fehler.hpp"
#include "jobs/anfrage_text.hpp"
#include "jobs/fertige_videos.hpp"
#include "jobs/job_zusammenfassung.hpp"
#include "music/eigene_musik_angaben.hpp"
#include "platform/speicher.hpp"
#include "render/anfrage_form.hpp"
#include "render/fortschritt_stufen.hpp"

namespace fieldreel::jobs {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// An empty what() would leave the job without a readable error, so the name of the exception's
// type stands in.
std::string fehler_text(const std::exception& fehler) {
  std::string text = fehler.what();
  return text.empty() ? typ_name(fehler) : text;
}

// Whether the single-file render takes the frame-accurate path whatever the switch says.
bool braucht_genauen_weg(const json& anfrage) {
  if (!render::ist_leer_wert(mitglied(anfrage, "musik"))) return true;
  for (const std::string& platz : render::sponsor_plaetze(mitglied(anfrage, "sponsor")))
    if (platz == "vorspann" || platz == "abspann") return true;
  return false;
}

}  // namespace

// orte and belegungen are kept as references and must outlive the queue. An empty clock is
// replaced here, so uhr_ can be called unchecked, whereas render_v2_ may stay empty and is tested
// where it is used.
HighlightWarteschlange::HighlightWarteschlange(const Orte& orte, platform::Belegungen& belegungen, Renderer renderer,
                                               SchalterAbfrage render_v2, musik::LadeOptionen laden, MonoUhr uhr)
    : orte_(orte),
      belegungen_(belegungen),
      renderer_(std::move(renderer)),
      render_v2_(std::move(render_v2)),
      uhr_(uhr ? std::move(uhr) : MonoUhr(&std::chrono::steady_clock::now)),
      vorlader_(std::move(laden)) {}

HighlightWarteschlange::~HighlightWarteschlange() { anhalten(); }

void HighlightWarteschlange::starten() {
  std::lock_guard<std::mutex> sperre(jobs_lock_);
  // stopp_ is never reset, so a queue that was stopped cannot be started again.
  if (arbeiter_.joinable() || stopp_) return;
  arbeiter_ = faden_starten([this] { arbeiten_(); });
}

void HighlightWarteschlange::anhalten() {
  {
    // Set under the lock although abbrechen_ is atomic: otherwise the worker could test stopp_,
    // miss the notification and then sleep for good.
    std::lock_guard<std::mutex> sperre(jobs_lock_);
    stopp_ = true;
    abbrechen_ = true;
  }
  neue_arbeit_.notify_all();
  leerlauf_.notify_all();
  // Joined without the lock, which the worker needs to finish its job. A thread cannot join
  // itself, hence the comparison of ids.
  if (arbeiter_.joinable() && arbeiter_.get_id() != std::this_thread::get_id()) arbeiter_.join();
}

std::optional<std::string> HighlightWarteschlange::einreihen(RenderAuftrag auftrag) {
  if (auftrag.job_id.empty()) auftrag.job_id = neue_job_id();
  HighlightJob job = neuer_highlight_job(auftrag.job_id, ART_HIGHLIGHT, auftrag.label);
  if (auftrag.form == AnfrageForm::spiele && auftrag.umfang) job.umfang = *auftrag.umfang;
  job.vorladung = std::move(auftrag.vorladung);
  if (job.vorladung) job.hinweis_code = HINWEIS_MUSIK_LAEDT;
  // The request carries the same scope keys as the clip note written from it.
  job.quelle = quelle_aus_vermerk(auftrag.anfrage);
  // Copied now because auftrag is moved into the queue entry below.
  std::string id = auftrag.job_id;
  // Has to be worked out before the body is cut down, since the sponsor part it looks at is
  // dropped below.
  const bool genau = braucht_genauen_weg(auftrag.anfrage);
  // A waiting job keeps only what its render still reads of the body: the
  // checked music object for the music pass (the rest lives in the typed order).
  // The render over several recordings reads its games from the body itself.
  if (auftrag.form != AnfrageForm::spiele) {
    json musik = mitglied(auftrag.anfrage, "musik");
    auftrag.anfrage = json();
    if (!musik.is_null()) auftrag.anfrage["musik"] = std::move(musik);
  }
  Wartend wartend{std::move(auftrag), genau};
  bool aufgenommen = false;
  {
    // Record and order go in under one lock, so the worker cannot take an order whose record does
    // not exist yet.
    std::lock_guard<std::mutex> sperre(jobs_lock_);
    // The running job has already left warteschlange_, so 50 may wait beside it.
    if (warteschlange_.size() < WARTEND_HOECHSTENS) {
      jobs_.push_back(std::move(job));
      warteschlange_.push_back(std::move(wartend));
      aufgenommen = true;
    }
  }
  if (!aufgenommen) {
    // On refusal job was not moved from, so it still holds the preload; it is released here, after
    // the lock.
    if (job.vorladung) job.vorladung->freigeben();
    return std::nullopt;
  }
  neue_arbeit_.notify_one();
  return id;
}

AbbruchFolge HighlightWarteschlange::abbrechen(const std::string& id) {
  {
    std::lock_guard<std::mutex> sperre(jobs_lock_);
    HighlightJob* job = finde_(id);
    if (job == nullptr) return AbbruchFolge::unbekannt;
    switch (job->status) {
      case JobStatus::fertig:
      case JobStatus::fehler:
        return AbbruchFolge::beendet;
      case JobStatus::laeuft:
        // One flag is enough because only one job runs at a time, and the status was checked under
        // the lock that also guards the flag's reset.
        job_abbrechen_ = true;
        return AbbruchFolge::abgebrochen;
      case JobStatus::wartend:
        break;
    }
    // May find nothing: the worker can have taken the order already without having marked the job
    // as running. The status set next then makes ausfuehren_ skip it.
    std::erase_if(warteschlange_, [&](const Wartend& wartend) { return wartend.auftrag.job_id == id; });
    als_abgebrochen_(*job);
  }
  protokoll("Zusammenschnitt: wartender Auftrag " + id + " abgebrochen");
  // Must follow the locked block, as vorladung_freigeben_ takes the same non-recursive mutex.
  vorladung_freigeben_(id);
  return AbbruchFolge::abgebrochen;
}

void HighlightWarteschlange::vorladung_freigeben_(const std::string& id) {
  std::shared_ptr<musik::Vorladung> vorladung;
  {
    std::lock_guard<std::mutex> sperre(jobs_lock_);
    // Moving the handle out under the lock means a second caller finds it empty and does not
    // release it again.
    if (HighlightJob* job = finde_(id)) vorladung = std::move(job->vorladung);
  }
  if (vorladung) vorladung->freigeben();
}

// The provider owns a share of the preload, so it still works after the record has given up its
// own. It also captures this and must not be called once the queue is gone.
musik::MusikAnbieter HighlightWarteschlange::musik_anbieter_(std::shared_ptr<musik::Vorladung> vorladung) {
  return [this, vorladung = std::move(vorladung)] {
    const platform::Abbruch abbruch = [this] { return abbrechen_.load() || job_abbrechen_.load(); };
    try {
      return vorladung->warte(std::nullopt, abbruch);
    } catch (const ffmpeg::RenderFehler&) {
      // A cancel or stop that ends the wait ends the job as every cancelled render does.
      if (abbruch()) throw ffmpeg::RenderFehler(ffmpeg::CODE_ABGEBROCHEN, ffmpeg::ABGEBROCHEN_TEXT);
      throw;
    }
  };
}

// The pointer leads into a vector: adding or erasing jobs can invalidate it, so use it only while
// the lock under which it was found is still held.
HighlightJob* HighlightWarteschlange::finde_(const std::string& id) {
  const auto it = std::find_if(jobs_.begin(), jobs_.end(), [&](const HighlightJob& job) { return job.id == id; });
  return it == jobs_.end() ? nullptr : &*it;
}

bool HighlightWarteschlange::hat_laufenden_job() const {
  std::lock_guard<std::mutex> sperre(jobs_lock_);
  return std::any_of(jobs_.begin(), jobs_.end(), [](const HighlightJob& job) { return job.status == JobStatus::laeuft; });
}

bool HighlightWarteschlange::abwarten(std::chrono::milliseconds hoechstens) {
  std::unique_lock<std::mutex> sperre(jobs_lock_);
  leerlauf_.wait_for(sperre, hoechstens, [&] { return stopp_ || (warteschlange_.empty() && !aktiv_); });
  // Tested afresh because the wait also ends on a stop: with two jobs still queued and stopp_ set,
  // the result is false.
  return warteschlange_.empty() && !aktiv_;
}

void HighlightWarteschlange::arbeiten_() {
  for (;;) {
    try {
      // Lives only inside the try block, so the order's memory is gone before free memory is
      // handed back below.
      Wartend auftrag;
      {
        std::unique_lock<std::mutex> sperre(jobs_lock_);
        neue_arbeit_.wait(sperre, [&] { return stopp_ || !warteschlange_.empty(); });
        // Comes before taking an order, so jobs still waiting at a stop stay in the queue.
        if (stopp_) return;
        auftrag = std::move(warteschlange_.front());
        warteschlange_.pop_front();
        // Set under the same lock as the pop; otherwise abwarten could see an empty queue and no
        // active job while one is about to run.
        aktiv_ = true;
      }
      try {
        ausfuehren_(auftrag);
      } catch (const std::exception& fehler) {
        protokoll("Zusammenschnitt-Arbeiter: unerwarteter Fehler " + fehler_text(fehler));
      } catch (...) {
        protokoll("Zusammenschnitt-Arbeiter: unerwarteter Fehler (unbekannter Fehler)");
      }
    } catch (...) {
      // Also catches what the inner handlers throw themselves, for instance while building the log
      // text, so that the loop goes on to the next job.
      protokoll("Zusammenschnitt-Arbeiter: unerwarteter Fehler (unbekannter Fehler)");
    }
    {
      std::lock_guard<std::mutex> sperre(jobs_lock_);
      aktiv_ = false;
    }
    platform::freien_speicher_zurueckgeben();
    // Sent after every job, even if more are waiting; the condition in abwarten decides whether
    // the queue is really idle.
    leerlauf_.notify_all();
  }
}

render::Rueckmeldung HighlightWarteschlange::rueckmeldung_fuer_(const std::string& id) {
  render::Rueckmeldung rueckmeldung;
  // The callbacks capture the id by value, not a record pointer, since the table may change
  // between two calls.
  rueckmeldung.fortschritt = [this, id](double prozent) {
    const auto gerundet = fortschritt_gerundet(prozent);
    // A percentage that is not a number leaves the last shown progress in place.
    if (!gerundet) return;
    std::lock_guard<std::mutex> sperre(jobs_lock_);
    if (HighlightJob* job = finde_(id)) job->progress = *gerundet;
  };
  rueckmeldung.status = [this, id](const std::string& code, const json& werte) {
    std::lock_guard<std::mutex> sperre(jobs_lock_);
    HighlightJob* job = finde_(id);
    if (job == nullptr) return;
    job->hinweis_code = code;
    job->hinweis_werte = werte;
    if (code == render::STATUS_RENDER_RUECKFALL) job->render_weg = render::RenderWeg::alt;
    // Kept in a field of its own because a later status overwrites hinweis_werte; ausfuehren_
    // builds the final hint from it.
    if (code == render::STATUS_NAHT_ABWEICHUNG) job->naht_befund = werte;
  };
  rueckmeldung.abbruch = [this] { return abbrechen_.load() || job_abbrechen_.load(); };
  return rueckmeldung;
}

void HighlightWarteschlange::ausfuehren_(Wartend& wartend) {
  RenderAuftrag& auftrag = wartend.auftrag;
  const std::string id = auftrag.job_id;
  // However the job ends, its preload is released once (a copy held here as well).
  std::shared_ptr<musik::Vorladung> vorladung;
  struct Freigabe {
    HighlightWarteschlange* warteschlange;
    const std::string& id;
    std::shared_ptr<musik::Vorladung>& vorladung;
    // Runs on every return and exception. It takes jobs_lock_, which works because each lock_guard
    // in this function sits in an inner block that has been left by then; a lock at function level
    // would deadlock here.
    ~Freigabe() {
      warteschlange->vorladung_freigeben_(id);
      if (vorladung) vorladung->freigeben();
    }
  } freigabe{this, id, vorladung};
  {
    std::lock_guard<std::mutex> sperre(jobs_lock_);
    HighlightJob* job = finde_(id);
    // The job may have been cancelled, or failed by liste, between leaving the queue and this
    // point; its final status must not be overwritten.
    if (job == nullptr || job->status != JobStatus::wartend) return;
    job->status = JobStatus::laeuft;
    // Reset in the same locked step that marks the job as running. Any later, and it could wipe
    // out a cancel meant for this job.
    job_abbrechen_ = false;
    vorladung = job->vorladung;
  }
  if (wartend.export_auftrag) {
    exportieren_(*wartend.export_auftrag);
    return;
  }
  // A preload takes precedence over a music file of the user's own; with neither, the order's
  // provider is left untouched.
  if (vorladung) {
    auftrag.musik_anbieter = musik_anbieter_(vorladung);
  } else if (auftrag.eigene_musik_datei) {
    auftrag.musik_anbieter = musik::EigeneMusikVorladung(*auftrag.eigene_musik_datei).anbieter();
  }

  try {
    const bool schalter = render_v2_ ? render_v2_() : true;
    const bool ist_liste = auftrag.form == AnfrageForm::spiele;
    // This is the path shown while rendering. With the switch off and music in a single-file
    // request it reads genau, although the renderer is passed alt, the plain switch value.
    const bool genau = ist_liste || schalter || wartend.braucht_genauen_weg;
    {
      std::lock_guard<std::mutex> sperre(jobs_lock_);
      if (HighlightJob* job = finde_(id)) {
        job->render_weg = genau ? render::RenderWeg::genau : render::RenderWeg::alt;
        // With a preload the music hint stays visible until the render reports a status or ends.
        if (!vorladung) {
          job->hinweis_code.reset();
          job->hinweis_werte = nullptr;
        }
      }
    }

    const render::Rueckmeldung rueckmeldung = rueckmeldung_fuer_(id);

    // Released when the render ends, however it ends, and before the job shows as done.
    std::vector<platform::Belegung> gehalten = belegungen_.alle_halten(auftrag.quellen);
    const render::RenderErgebnis ergebnis =
        renderer_.rendern(auftrag, schalter ? render::RenderWeg::genau : render::RenderWeg::alt, rueckmeldung);
    gehalten.clear();

    std::string name = ergebnis.datei;
    // Gives result_file one spelling, "a\b.mp4" becoming "a/b.mp4", because liste compares these
    // strings with the videos found on disk.
    std::replace(name.begin(), name.end(), '\\', '/');
    const fs::path video = orte_.get_highlights_dir() / name;
    // An empty name is tested first, since the joined path would then point at the folder itself.
    if (name.empty() || !datei_stempel(video))
      throw ffmpeg::RenderFehler(ffmpeg::CODE_RENDER_FEHLER, "Ergebnis fehlt: " + name);
    // The companion files are read before the lock is taken, so slow file access does not hold up
    // the job list.
    auto [musik, plan] = musik_und_plan(begleit_cache_.sidecar_lesen(video));
    json quelle = quelle_aus_vermerk(begleit_cache_.lizenz_lesen(video));

    std::lock_guard<std::mutex> sperre(jobs_lock_);
    HighlightJob* job = finde_(id);
    if (job == nullptr) return;
    if (ergebnis.weg == render::RenderWeg::alt) job->render_weg = render::RenderWeg::alt;
    job->hinweis_werte = nullptr;
    // A seam finding outranks the fallback hint. The fallback is only named when the switch was
    // on: with it off, the alt path was what had been asked for.
    if (!job->naht_befund.is_null()) {
      job->hinweis_code = render::STATUS_NAHT_ABWEICHUNG;
      job->hinweis_werte = job->naht_befund;
    } else if (job->render_weg == render::RenderWeg::alt && schalter) {
      job->hinweis_code = render::STATUS_RENDER_RUECKFALL;
    } else {
      job->hinweis_code.reset();
    }
    job->status = JobStatus::fertig;
    job->progress = render::PROZENT_FERTIG;
    job->result_file = std::string(HIGHLIGHTS_PRAEFIX) + name;
    job->musik = std::move(musik);
    job->plan = std::move(plan);
    job->quelle = std::move(quelle);
  } catch (...) {
    // The lock_guard of the try block is already gone here, so the failure can be recorded under a
    // new lock.
    fehlschlag_einordnen_(id, std::current_exception());
  }
}

std::optional<std::string> HighlightWarteschlange::export_einreihen(ExportAuftrag auftrag) {
  // Held from the search to the insertion, so two simultaneous requests for the same video cannot
  // both add a job.
  std::lock_guard<std::mutex> sperre(jobs_lock_);
  for (const HighlightJob& job : jobs_) {
    const bool offen = job.status == JobStatus::wartend || job.status == JobStatus::laeuft;
    if (job.kind == ART_EXPORT && offen && job.export_quelle == auftrag.quelle_name) return job.id;
  }
  // Comes after the search for a duplicate, so a repeated request still gets its job id when the
  // queue is full.
  if (warteschlange_.size() >= WARTEND_HOECHSTENS) return std::nullopt;
  auftrag.job_id = neue_job_id();
  HighlightJob job = neuer_highlight_job(auftrag.job_id, ART_EXPORT, label_aus_dateiname(auftrag.quelle_name));
  job.hinweis_code = HINWEIS_EXPORT_LAEUFT;
  job.export_quelle = auftrag.quelle_name;
  Wartend wartend;
  wartend.auftrag.job_id = auftrag.job_id;
  wartend.export_auftrag = auftrag;
  jobs_.push_back(std::move(job));
  warteschlange_.push_back(std::move(wartend));
  neue_arbeit_.notify_one();
  return auftrag.job_id;
}

void HighlightWarteschlange::exportieren_(const ExportAuftrag& auftrag) {
  const std::string& id = auftrag.job_id;
  try {
    {
      std::lock_guard<std::mutex> sperre(jobs_lock_);
      if (HighlightJob* job = finde_(id)) job->hinweis_code = HINWEIS_EXPORT_LAEUFT;
    }
    // Calling an empty std::function would throw std::bad_function_call; this gives the job a
    // readable text and a fitting code instead.
    if (!renderer_.exportieren)
      throw ffmpeg::RenderFehler(ffmpeg::CODE_RENDER_FEHLER, "Export ist nicht verfuegbar");
    const fs::path quelle = orte_.get_highlights_dir() / auftrag.quelle_name;
    const fs::path ziel = orte_.get_export_dir() / auftrag.ziel_name;
    // Released when the export ends, however it ends, and before the job shows as done.
    platform::Belegung gehalten = belegungen_.halten(quelle);
    renderer_.exportieren(auftrag, quelle, ziel, rueckmeldung_fuer_(id));
    gehalten = platform::Belegung{};

    std::lock_guard<std::mutex> sperre(jobs_lock_);
    HighlightJob* job = finde_(id);
    if (job == nullptr) return;
    job->status = JobStatus::fertig;
    job->progress = render::PROZENT_FERTIG;
    job->hinweis_code.reset();
    job->hinweis_werte = nullptr;
    job->result_file =
        std::string(HIGHLIGHTS_PRAEFIX) + std::string(EXPORT_ORDNER) + "/" + auftrag.ziel_name;
    // Starts the retention time after which liste drops the export. Finished highlight jobs get no
    // such time, as they stay for as long as their video exists.
    job->fertig_mono = uhr_();
  } catch (...) {
    fehlschlag_einordnen_(id, std::current_exception());
  }
}

void HighlightWarteschlange::fehlschlag_einordnen_(const std::string& id, const std::exception_ptr& fehler) {
  try {
    std::rethrow_exception(fehler);
  } catch (const ffmpeg::RenderFehler& render_fehler) {
    fehlschlagen_(id, fehler_text(render_fehler), code_oder(render_fehler.code, ffmpeg::CODE_RENDER_FEHLER));
  } catch (const std::exception& anderer) {
    fehlschlagen_(id, fehler_text(anderer), ffmpeg::CODE_RENDER_FEHLER);
  } catch (...) {
    fehlschlagen_(id, "Unbekannter Fehler", ffmpeg::CODE_RENDER_FEHLER);
  }
}

void HighlightWarteschlange::fehlschlagen_(const std::string& id, std::string text, std::string code) {
  std::lock_guard<std::mutex> sperre(jobs_lock_);
  HighlightJob* job = finde_(id);
  if (job == nullptr) return;
  // A cancelled render may end in some other failure of the run it was in;
  // the coach asked for the end, so that is what the job says.
  if (job_abbrechen_) {
    protokoll("Zusammenschnitt: Auftrag " + id + " abgebrochen");
    als_abgebrochen_(*job);
    return;
  }
  protokoll("Zusammenschnitt: Auftrag " + id + " fehlgeschlagen (" + code + "): " + text);
  job->status = JobStatus::fehler;
  job->error = std::move(text);
  job->fehler_code = std::move(code);
  job->hinweis_code.reset();
  job->hinweis_werte = nullptr;
  job->fertig_mono = uhr_();
}

// Expects job.vorladung to be set; liste checks this before the call.
void HighlightWarteschlange::vorladung_zeigen_(HighlightJob& job,
                                               std::vector<std::shared_ptr<musik::Vorladung>>& gescheitert) {
  const std::string zustand = job.vorladung->zustand();
  if (zustand == musik::ZUSTAND_BEREIT) {
    job.hinweis_code = HINWEIS_MUSIK_BEREIT;
  } else if (zustand == musik::ZUSTAND_LAEDT) {
    job.hinweis_code = HINWEIS_MUSIK_LAEDT;
  } else {
    const std::string code =
        code_oder(job.vorladung->fehler_code().value_or(musik::CODE_MUSIK_NICHT_GELADEN), musik::CODE_MUSIK_NICHT_GELADEN);
    protokoll("Zusammenschnitt: Auftrag " + job.id + " fehlgeschlagen (" + code + "): Musik nicht geladen");
    // Without this the worker would later take an order whose job has already failed.
    std::erase_if(warteschlange_, [&](const Wartend& wartend) { return wartend.auftrag.job_id == job.id; });
    job.status = JobStatus::fehler;
    job.error = "Musik nicht geladen (" + code + ")";
    job.fehler_code = code;
    job.hinweis_code.reset();
    job.hinweis_werte = nullptr;
    job.fertig_mono = uhr_();
    // The handle is only handed over here, because releasing must wait until liste has given up
    // the lock.
    gescheitert.push_back(std::move(job.vorladung));
  }
}

void HighlightWarteschlange::als_abgebrochen_(HighlightJob& job) {
  job.status = JobStatus::fehler;
  job.error = ffmpeg::ABGEBROCHEN_TEXT;
  job.fehler_code = ffmpeg::CODE_ABGEBROCHEN;
  job.hinweis_code.reset();
  job.hinweis_werte = nullptr;
  job.fertig_mono = uhr_();
}

std::vector<json> HighlightWarteschlange::liste() {
  std::vector<json> kopien;
  std::vector<std::shared_ptr<musik::Vorladung>> gescheitert;  // released outside the lock
  {
    std::lock_guard<std::mutex> sperre(jobs_lock_);
    // With the clock at 1000 s and 600 s of retention the limit is 400 s: an export that ended at
    // 399 s goes, one that ended at exactly 400 s stays.
    const auto grenze = uhr_() - EXPORT_JOB_AUFBEWAHRUNG;
    std::erase_if(jobs_, [&](const HighlightJob& job) {
      return job.kind == ART_EXPORT && job.fertig_mono && *job.fertig_mono < grenze;
    });
    kopien.reserve(jobs_.size());
    for (HighlightJob& job : jobs_) {
      if (job.status == JobStatus::wartend && job.vorladung) vorladung_zeigen_(job, gescheitert);
      kopien.push_back(oeffentlich(job));
    }
  }
  for (const auto& vorladung : gescheitert) vorladung->freigeben();

  fs::path ordner;
  try {
    ordner = orte_.get_highlights_dir();
  } catch (const std::exception& fehler) {
    protokoll(std::string("Zusammenschnitte: Highlights-Ordner nicht verfuegbar: ") + fehler.what());
    // Without the folder no video can be checked or found, so the list consists of the job copies
    // alone.
    return kopien;
  }

  std::set<std::string> bekannt;
  std::set<std::string> verschwunden;
  for (json& kopie : kopien) {
    const json& ergebnis = kopie["resultFile"];
    if (!ergebnis.is_string()) continue;
    const std::string& datei = ergebnis.get_ref<const std::string&>();
    // Noted before the filter below, so that exports are known too and fertige_videos does not
    // list a job's file a second time.
    bekannt.insert(datei);
    if (kopie["kind"] != ART_HIGHLIGHT || kopie["status"] != status_text(JobStatus::fertig) ||
        !datei.starts_with(HIGHLIGHTS_PRAEFIX))
      continue;
    const fs::path video = ordner / datei.substr(HIGHLIGHTS_PRAEFIX.size());
    std::error_code fehler;
    const bool da = fs::exists(video, fehler);
    // Only a clear "not there" drops the job. If the check itself fails, say on an unreachable
    // drive, the job stays in the list.
    if (!da && !fehler) {
      verschwunden.insert(kopie["id"].get<std::string>());
      continue;
    }
    // Refreshes the copy only; the record in the table keeps the values from the end of its
    // render.
    zusammenfassung_auffrischen(kopie, video, begleit_cache_);
  }

  if (!verschwunden.empty()) {
    std::erase_if(kopien, [&](const json& kopie) { return verschwunden.contains(kopie["id"].get<std::string>()); });
    // The lock was free during the file checks, so the records are matched by id again rather than
    // by position.
    std::lock_guard<std::mutex> sperre(jobs_lock_);
    std::erase_if(jobs_, [&](const HighlightJob& job) {
      return job.status == JobStatus::fertig && verschwunden.contains(job.id);
    });
  }

  for (json& video : fertige_videos(ordner, bekannt, begleit_cache_)) kopien.push_back(std::move(video));
  return kopien;
}

}  // namespace fieldreel::jobs
