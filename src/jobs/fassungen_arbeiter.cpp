// The worker of the upload-version queue: taking over the lock file, choosing
// the next order, waiting for memory, checking the source and the disk, and
// making the version.

#include <algorithm>

#include "common/dateinamen.hpp"
#include "common/protokoll.hpp"
#include "common/typ_name.hpp"
#include "ffmpeg/render_fehler.hpp"
#include "jobs/fassungen_warteschlange.hpp"

namespace fieldreel::jobs {

namespace fs = std::filesystem;
using Uhr = std::chrono::system_clock;

namespace {

// Falls back to the type name of the exception, so neither the log nor the error text of an order
// is left blank by an empty what().
std::string fehler_text(const std::exception& fehler) {
  std::string text = fehler.what();
  return text.empty() ? typ_name(fehler) : text;
}

}  // namespace

// Each round does one thing and starts over: stop, try to take over the queue, sleep, or make one
// order. Starting over means stopp_, besitzer_ and the order list are read afresh under lock_
// after every wait or unlocked stretch.
void FassungenWarteschlange::arbeiten_() {
  for (;;) {
    try {
      std::unique_lock<std::mutex> halter(lock_);
      if (stopp_) return;
      if (!besitzer_) {
        // The file lock is tried without lock_, so requests are not held up by file access.
        halter.unlock();
        platform::SperrStand stand{};
        platform::Dateisperre sperre =
            platform::Dateisperre::versuchen(orte_.fassungen_pfad().parent_path() / FASSUNGEN_SPERRE, stand);
        halter.lock();
        if (stand == platform::SperrStand::woanders) {
          // The predicate looks at stopp_ alone, so other notifications do not bring the next try
          // forward, while stopping ends the wait at once.
          wecker_.wait_for(halter, umgebung_.sperre_takt, [&] { return stopp_; });
          continue;
        }
        besitzer_ = true;
        sperre_ = std::move(sperre);
        // laden_ takes lock_ itself and the mutex is not recursive, so it must be free before the
        // call.
        halter.unlock();
        protokoll("Upload-Fassungen: Warteschlange übernommen");
        laden_();
        continue;
      }
      // anlegen appends at the end, so the first waiting entry is the one that has waited longest.
      const auto naechster = std::find_if(auftraege_.begin(), auftraege_.end(),
                                          [](const FassungAuftrag& a) { return a.status == STATUS_WARTET; });
      if (naechster == auftraege_.end()) {
        // No predicate here: a notification, a timeout or a spurious wake-up just leads to another
        // look at the list.
        wecker_.wait_for(halter, umgebung_.leer_takt);
        continue;
      }
      // A copy, because the iterator may dangle as soon as lock_ is released and a request changes
      // the vector.
      const std::string id = naechster->id;
      halter.unlock();
      bearbeiten_(id);
    } catch (const std::exception& fehler) {
      protokoll("Upload-Fassung: unerwarteter Fehler " + fehler_text(fehler));
      // The order may still be waiting and be picked again immediately; the pause keeps a lasting
      // error from spinning the thread and flooding the log.
      std::this_thread::sleep_for(std::chrono::seconds(1));
    } catch (...) {
      protokoll("Upload-Fassung: unerwarteter Fehler (unbekannter Fehler)");
      std::this_thread::sleep_for(std::chrono::seconds(1));
    }
  }
}

// Blocks while a highlight job runs and free memory is below FASSUNG_RAM_MIN (3 GiB). False means
// the order is gone, no longer waiting, or the queue is stopping.
bool FassungenWarteschlange::speicher_wartet_(const std::string& id) {
  for (;;) {
    // Asked without our lock: the highlight queue takes its own.
    const bool render_laeuft = umgebung_.render_laeuft();
    // Memory matters only beside a running highlight job; otherwise the value stays empty and the
    // order goes on. An unknown amount does not block either.
    const auto frei = render_laeuft ? umgebung_.freier_speicher() : std::nullopt;
    std::unique_lock<std::mutex> halter(lock_);
    // Looked up again in each round, since wait_for releases lock_ and the order may be removed or
    // moved meanwhile.
    FassungAuftrag* auftrag = finde_(id);
    if (stopp_ || auftrag == nullptr || auftrag->status != STATUS_WARTET) return false;
    if (!(frei && *frei < FASSUNG_RAM_MIN)) {
      auftrag->hinweis_code.reset();
      return true;
    }
    // Set in memory only, without saving; it is cleared once the order may go on or ends.
    auftrag->hinweis_code = HINWEIS_WARTET_SPEICHER;
    wecker_.wait_for(halter, umgebung_.pruef_takt, [&] { return stopp_; });
  }
}

// Takes one order from waiting to ended. The slow steps run without lock_, so the order is looked
// up and its status checked again each time the lock is retaken. An early return without beenden_
// leaves the order as it is.
void FassungenWarteschlange::bearbeiten_(const std::string& id) {
  if (!speicher_wartet_(id)) return;
  std::string dateiname;
  const render::UploadProfil* profil = nullptr;
  {
    std::lock_guard<std::mutex> halter(lock_);
    const FassungAuftrag* auftrag = finde_(id);
    if (auftrag == nullptr || auftrag->status != STATUS_WARTET) return;
    // Name and profile are copied out because the order pointer is valid only under lock_.
    dateiname = auftrag->dateiname();
    profil = render::upload_profil(auftrag->profil);
  }
  const fs::path videos = orte_.get_videos_dir();
  const fs::path quelle = videos / dateiname;
  std::error_code fehler;
  if (!fs::is_regular_file(quelle, fehler) || profil == nullptr) {
    beenden_(id, [](FassungAuftrag& a) {
      a.fehler_code = "quelle_fehlt";
      a.fehler = QUELLE_FEHLT_TEXT;
    });
    return;
  }
  if (const auto dauer = umgebung_.dauer_s(quelle)) {
    // Seconds times megabits per second, turned into bytes, plus a 20 percent margin: 600 s at 5
    // Mbit/s give 375,000,000 bytes, with the margin 450,000,000. If the duration or the free
    // space is unknown, the order goes on unchecked.
    const double noetig_bytes = *dauer * FASSUNG_MBIT_S * 1e6 / 8 * FASSUNG_PLATZ_ZUSCHLAG;
    const auto frei = umgebung_.freier_platz(videos);
    if (frei && static_cast<double>(*frei) < noetig_bytes) {
      beenden_(id, [](FassungAuftrag& a) {
        a.fehler_code = render::CODE_PLATZ;
        a.fehler = PLATZ_TEXT;
      });
      return;
    }
  }
  // Held before the order counts as running, so that a rename or delete of the
  // source is refused from here on; one that came first leaves no file to hold.
  platform::Belegung halt = belegungen_.halten(quelle);
  // Shared with abbruch_, where abbrechen finds it. The local pointer keeps the flag alive after
  // beenden_ has erased the map entry, as the failure handler still reads it then.
  auto abbruch = std::make_shared<std::atomic<bool>>(false);
  {
    std::lock_guard<std::mutex> halter(lock_);
    FassungAuftrag* auftrag = finde_(id);
    // A rename may have changed the file name since it was copied. The order then stays waiting,
    // and the worker picks it up again under its new name.
    if (stopp_ || !halt.haelt() || auftrag == nullptr || auftrag->status != STATUS_WARTET ||
        auftrag->dateiname() != dateiname)
      return;
    auftrag->status = STATUS_LAEUFT;
    auftrag->fortschritt = 0;
    abbruch_[id] = abbruch;
    speichern_();
  }
  const auto bei_fortschritt = [this, &id](double prozent) {
    std::lock_guard<std::mutex> halter(lock_);
    FassungAuftrag* auftrag = finde_(id);
    // Clamped to 0 to 100, so 100.4 is stored as 100. Progress is not written to the file, because
    // an interrupted order starts again from 0.
    if (auftrag != nullptr && auftrag->status == STATUS_LAEUFT) auftrag->fortschritt = std::clamp(prozent, 0.0, 100.0);
  };
  // Two reasons to stop: the flag of this order and the stop of the whole queue. Both are atomics,
  // so the running version can poll them without lock_.
  const auto abbrechen = [this, abbruch] { return abbruch->load() || anhalten_.load(); };
  try {
    const render::FassungErgebnis ergebnis = umgebung_.machen(quelle, videos, *profil, bei_fortschritt, abbrechen);
    // The source is free before the order shows as ended: a rename right after "fertig" must not meet 423.
    halt = platform::Belegung{};
    beenden_(id, [&](FassungAuftrag& a) {
      a.status = STATUS_FERTIG;
      a.fortschritt = 100;
      a.ergebnis = std::string(VIDEOS_PRAEFIX) + ergebnis.datei;
      a.umgepackt = ergebnis.umgepackt;
    });
  } catch (const std::exception& fehler) {
    halt = platform::Belegung{};
    // Stopping the program is no cancel: the order stays "laeuft" in the file and waits again at the next start.
    if (anhalten_ && !abbruch->load()) return;
    // A RenderFehler carries a code that decides the error shown; for other exceptions the code
    // stays empty and the general one is used.
    const auto* render_fehler = dynamic_cast<const ffmpeg::RenderFehler*>(&fehler);
    const std::string code = render_fehler ? render_fehler->code : std::string();
    const std::string text = fehler_text(fehler);
    beenden_(id, [&](FassungAuftrag& a) {
      // The flag is asked first, since a killed version may fail with some other error and should
      // still show as cancelled.
      if (abbruch->load() || code == ffmpeg::CODE_ABGEBROCHEN) {
        a.fehler_code = ffmpeg::CODE_ABGEBROCHEN;
        a.fehler = ffmpeg::ABGEBROCHEN_TEXT;
      } else if (code == render::CODE_PLATZ) {
        a.fehler_code = render::CODE_PLATZ;
        a.fehler = PLATZ_TEXT;
      } else {
        a.fehler_code = render::CODE_FASSUNG_FEHLER;
        a.fehler = text;
      }
    });
  } catch (...) {
    halt = platform::Belegung{};
    if (anhalten_ && !abbruch->load()) return;
    beenden_(id, [](FassungAuftrag& a) {
      a.fehler_code = render::CODE_FASSUNG_FEHLER;
      a.fehler = "unbekannter Fehler";
    });
  }
}

// The one way a worked order ends. It presets an error status and clears old error fields, so a
// failure callback sets only code and text, while success overrides the status. setzen runs under
// lock_ and must not call anything that takes it.
void FassungenWarteschlange::beenden_(const std::string& id, const std::function<void(FassungAuftrag&)>& setzen) {
  {
    std::lock_guard<std::mutex> halter(lock_);
    // Erased before the lookup, so no flag stays behind even if the order has vanished.
    abbruch_.erase(id);
    FassungAuftrag* auftrag = finde_(id);
    if (auftrag == nullptr) return;
    auftrag->status = STATUS_FEHLER;
    auftrag->fehler_code.reset();
    auftrag->fehler.reset();
    setzen(*auftrag);
    auftrag->hinweis_code.reset();
    auftrag->fertig_am = fassung_zeit(Uhr::now());
    speichern_();
  }
  wecker_.notify_all();
}

}  // namespace fieldreel::jobs
