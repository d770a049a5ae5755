/*
 * Loads a track once on a detached thread and lets several jobs share the result. vorladen finds
 * or creates the table entry under puffer_lock, counts the new holder and, for a new entry, starts
 * lade_faden. That thread downloads without the lock, then publishes bytes or an error and wakes
 * the waiters in warte. freigeben drops one holder; the last one out tells the download to stop
 * and takes the buffer off the table. Table and buffer are reached through shared pointers, so the
 * detached thread keeps both alive when the vorlader and the handles are gone.
 */
#include "music/vorladung.hpp"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>

#include "common/faden.hpp"
#include "common/protokoll.hpp"
#include "common/typ_name.hpp"
#include "ffmpeg/render_fehler.hpp"
#include "platform/faden_name.hpp"

namespace fieldreel::musik {

// One track in memory, shared by the jobs that use it.
struct Puffer {
  // Filled in before the loading thread starts and left alone afterwards, so lade_faden can read
  // it without the lock.
  MusikQuelle quelle;
  std::string zustand = ZUSTAND_LAEDT;
  std::string fehler_code;
  std::string fehler_text;
  MusikBytes bytes;
  bool fertig = false;
  int halter = 0;
  std::atomic<bool> abbruch{false};  // set when the last holder leaves; read by the download without the lock
};

struct PufferTabelle {
  explicit PufferTabelle(LadeOptionen o) : optionen(std::move(o)) {}
  const LadeOptionen optionen;
  std::mutex puffer_lock;  // guards puffer, and every buffer's fields but abbruch
  std::condition_variable fertig_signal;  // a buffer became fertig
  std::map<std::string, std::shared_ptr<Puffer>> puffer;  // by SHA-256
};

namespace {

// Longest single sleep in warte. Nothing signals a change in the caller's abbruch or a passed
// deadline, so the wait has to wake and ask: a limit of 250 ms is noticed at about 300 ms.
constexpr std::chrono::milliseconds ABFRAGE_TAKT{100};

// Caller holds puffer_lock.
void aus_tabelle_nehmen(PufferTabelle& tabelle, const std::shared_ptr<Puffer>& puffer) {
  // The pointer is compared too: after a failed load a newer buffer may sit under the same
  // SHA-256, and an old holder leaving must not evict it.
  const auto it = tabelle.puffer.find(puffer->quelle.sha256);
  if (it != tabelle.puffer.end() && it->second == puffer) tabelle.puffer.erase(it);
}

void lade_faden(std::shared_ptr<PufferTabelle> tabelle, std::shared_ptr<Puffer> puffer) {
  platform::faden_benennen("musik-vorladen");
  MusikBytes bytes;
  std::string code;
  std::string text;
  try {
    bytes = lade(puffer->quelle, [&puffer] { return puffer->abbruch.load(); }, tabelle->optionen);
  } catch (const ffmpeg::RenderFehler& fehler) {
    code = fehler.code;
    text = fehler.text;
  } catch (const std::exception& fehler) {
    protokoll("Musik laden: unerwarteter Fehler (" + typ_name(fehler) + ")");
    code = CODE_MUSIK_NICHT_GELADEN;
    text = typ_name(fehler);
  } catch (...) {
    protokoll("Musik laden: unerwarteter Fehler (unbekannt)");
    code = CODE_MUSIK_NICHT_GELADEN;
    text = "unbekannter Fehler";
  }
  {
    std::lock_guard sperre(tabelle->puffer_lock);
    // The last holder may have left after the download's final look at abbruch; storing the bytes
    // now would undo the reset in freigeben.
    if (code.empty() && puffer->abbruch) {
      code = CODE_MUSIK_NICHT_GELADEN;
      text = "abgebrochen";
    }
    if (code.empty()) {
      puffer->bytes = std::move(bytes);
      puffer->zustand = ZUSTAND_BEREIT;
    } else {
      puffer->zustand = ZUSTAND_FEHLER;
      puffer->fehler_code = std::move(code);
      puffer->fehler_text = std::move(text);
      // Off the table, the track gets a fresh attempt at the next vorladen, while present holders
      // still read the error through their own pointer.
      aus_tabelle_nehmen(*tabelle, puffer);
    }
    puffer->fertig = true;
  }
  // Waiters of all buffers share this one signal, so waking just one could hit a job that waits
  // for another track.
  tabelle->fertig_signal.notify_all();
}

[[noreturn]] void nicht_geladen(std::string text) {
  throw ffmpeg::RenderFehler(CODE_MUSIK_NICHT_GELADEN, std::move(text));
}

}  // namespace

Vorladung::Vorladung(std::shared_ptr<PufferTabelle> tabelle, std::shared_ptr<Puffer> puffer)
    : tabelle_(std::move(tabelle)), puffer_(std::move(puffer)) {}

Vorladung::~Vorladung() { freigeben(); }

std::string Vorladung::zustand() const {
  std::lock_guard sperre(tabelle_->puffer_lock);
  return puffer_->zustand;
}

std::optional<std::string> Vorladung::fehler_code() const {
  std::lock_guard sperre(tabelle_->puffer_lock);
  if (puffer_->zustand != ZUSTAND_FEHLER) return std::nullopt;
  return puffer_->fehler_code;
}

MusikBytes Vorladung::warte(std::optional<std::chrono::milliseconds> hoechstens, const platform::Abbruch& abbruch) const {
  const auto ende = hoechstens ? std::optional(std::chrono::steady_clock::now() + *hoechstens) : std::nullopt;
  std::unique_lock sperre(tabelle_->puffer_lock);
  // The order of checks matters: a released handle is refused even when the buffer is done, but a
  // finished buffer is handed out even when the time is up, so a hoechstens of 0 acts as a poll.
  // abbruch runs with puffer_lock held and must not call into this table's handles.
  for (;;) {
    if (freigegeben_) nicht_geladen("freigegeben");
    if (puffer_->fertig) break;
    if (abbruch && abbruch()) nicht_geladen("abgebrochen");
    if (ende && std::chrono::steady_clock::now() >= ende) nicht_geladen("Zeit abgelaufen");
    tabelle_->fertig_signal.wait_for(sperre, ABFRAGE_TAKT);
  }
  if (puffer_->zustand != ZUSTAND_BEREIT || !puffer_->bytes) {
    const std::string code = puffer_->fehler_code.empty() ? CODE_MUSIK_NICHT_GELADEN : puffer_->fehler_code;
    throw ffmpeg::RenderFehler(code, puffer_->fehler_text);
  }
  return puffer_->bytes;
}

void Vorladung::freigeben() {
  std::lock_guard sperre(tabelle_->puffer_lock);
  if (freigegeben_) return;
  freigegeben_ = true;
  if (--puffer_->halter > 0) return;
  puffer_->abbruch = true;
  puffer_->bytes.reset();
  // Keeps a later vorladen from joining a buffer whose download has been told to stop.
  aus_tabelle_nehmen(*tabelle_, puffer_);
}

MusikVorlader::MusikVorlader(LadeOptionen optionen)
    : tabelle_(std::make_shared<PufferTabelle>(std::move(optionen))) {}

std::shared_ptr<Vorladung> MusikVorlader::vorladen(const MusikQuelle& quelle) {
  std::shared_ptr<Puffer> puffer;
  bool neu = false;
  {
    std::lock_guard sperre(tabelle_->puffer_lock);
    auto& eintrag = tabelle_->puffer[quelle.sha256];
    // operator[] has just inserted a null pointer if the track was not in the table.
    if (!eintrag || eintrag->zustand == ZUSTAND_FEHLER) {
      eintrag = std::make_shared<Puffer>();
      eintrag->quelle = quelle;
      neu = true;
    }
    puffer = eintrag;
    // Counted under the same lock as the lookup; otherwise the last holder could leave in between
    // and cancel the buffer just chosen.
    ++puffer->halter;
  }
  auto vorladung = std::make_shared<Vorladung>(tabelle_, puffer);
  if (!neu) return vorladung;
  try {
    std::function<void()> arbeit = [tabelle = tabelle_, puffer] { lade_faden(tabelle, puffer); };
    const auto& starten = tabelle_->optionen.faden_starten;
    (starten ? starten(std::move(arbeit)) : faden_starten(std::move(arbeit))).detach();
  } catch (const std::system_error&) {
    {
      std::lock_guard sperre(tabelle_->puffer_lock);
      // Another job may have joined the buffer since the lock was let go; fertig ends its wait
      // with this error at its next wake-up.
      puffer->zustand = ZUSTAND_FEHLER;
      puffer->fehler_code = CODE_MUSIK_NICHT_GELADEN;
      puffer->fertig = true;
    }
    vorladung->freigeben();
    nicht_geladen("kein Ladefaden");
  }
  return vorladung;
}

}  // namespace fieldreel::musik
