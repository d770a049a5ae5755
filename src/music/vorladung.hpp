#pragma once
// Preloading library music while its job waits in the queue: one shared
// buffer per track (SHA-256), loaded once on a background thread
// "musik-vorladen" and held in memory for as long as a job holds it.
//
// Ownership: start-up (or the queue) owns one MusikVorlader; each accepted
// job gets a Vorladung from vorladen and releases it exactly once when the
// job ends (freigeben may be called again; the destructor releases too). The
// buffers live on as long as a handle or their loading thread needs them, so
// handles may outlive the vorlader.
//
// Thread safety: every member may be called from any thread. One lock per
// vorlader (puffer_lock) guards its buffer table, every buffer's state and
// holder count, and the release; it is never held during the download.

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "music/musik_anbieter.hpp"
#include "music/musik_laden.hpp"
#include "music/musik_quelle.hpp"
#include "platform/prozess.hpp"

namespace fieldreel::musik {

inline constexpr const char* ZUSTAND_LAEDT = "laedt";
inline constexpr const char* ZUSTAND_BEREIT = "bereit";
inline constexpr const char* ZUSTAND_FEHLER = "fehler";

struct PufferTabelle;
struct Puffer;

// One job's hold on a track's buffer.
class Vorladung {
 public:
  Vorladung(std::shared_ptr<PufferTabelle> tabelle, std::shared_ptr<Puffer> puffer);
  ~Vorladung();
  Vorladung(const Vorladung&) = delete;
  Vorladung& operator=(const Vorladung&) = delete;

  // "laedt", "bereit" or "fehler": the buffer's, as it stands.
  std::string zustand() const;
  // The failure's code while the buffer is "fehler", else nullopt.
  std::optional<std::string> fehler_code() const;

  // Blocks until the buffer is finished and gives its bytes (the same for every
  // handle of the buffer). Throws ffmpeg::RenderFehler with the load's code and
  // text; musik_nicht_geladen "freigegeben" for a released handle, "Zeit
  // abgelaufen" when hoechstens runs out first, and "abgebrochen" when abbruch
  // (asked every 0.1 s; may be empty) says stop.
  MusikBytes warte(std::optional<std::chrono::milliseconds> hoechstens = std::nullopt,
                   const platform::Abbruch& abbruch = {}) const;

  // Gives the hold up; later calls do nothing. When it was the last holder,
  // a running download stops at its next block and the bytes are dropped.
  void freigeben();

 private:
  std::shared_ptr<PufferTabelle> tabelle_;
  std::shared_ptr<Puffer> puffer_;
  bool freigegeben_ = false;  // guarded by the table's puffer_lock
};

// Attaches jobs to shared buffers and starts their downloads.
class MusikVorlader {
 public:
  explicit MusikVorlader(LadeOptionen optionen = {});

  // A new handle on the buffer of quelle's SHA-256: the buffer in the table,
  // unless there is none or it has failed, in which case a new one is put there
  // and its loading thread started. quelle must come from quelle_pruefen.
  // Throws ffmpeg::RenderFehler musik_nicht_geladen when no thread can be
  // started (nothing is then held).
  std::shared_ptr<Vorladung> vorladen(const MusikQuelle& quelle);

 private:
  std::shared_ptr<PufferTabelle> tabelle_;
};

}  // namespace fieldreel::musik
