#pragma once
// The upload-version queue: requests for a reduced copy of a recording become
// orders that a single worker makes one after another (render/upload_fassung),
// kept in fassungen.json so that they survive a restart. Only one running copy
// of the program works the queue: the one that holds the byte lock on
// fassungen.sperre (platform/dateisperre.hpp). The others show no orders,
// refuse every change with 409 andereInstanz and try to take over every
// sperre_takt.
//
// Ownership: start-up builds one queue and passes it to the routes; the queue
// owns its worker thread and the lock. laden() at server creation, starten()
// after the highlight worker; anhalten() (also run by the destructor) stops the
// worker: a running version is killed and left "laeuft" in the file, so that the
// next start queues it again, as after a crash; then the lock is given up and
// every change answers 409 like in a copy that does not own the queue.
//
// Thread safety: every public member may be called from any thread. lock_
// guards the orders, the cancel flags and the ownership; it is never held while
// ffmpeg runs, a file is probed or the highlight queue is asked. The worker
// never lets an exception escape. A running version holds its source in the
// registry of files in use, so that it is neither deleted nor renamed under it.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/antwort.hpp"
#include "common/orte.hpp"
#include "jobs/fassung_auftrag.hpp"
#include "library/umbenennen.hpp"
#include "platform/belegungen.hpp"
#include "platform/dateisperre.hpp"
#include "render/upload_fassung.hpp"

namespace fieldreel::jobs {

inline constexpr std::uint64_t FASSUNG_RAM_MIN = 3221225472ULL;
inline constexpr double FASSUNG_MBIT_S = 5;
inline constexpr double FASSUNG_PLATZ_ZUSCHLAG = 1.2;
inline constexpr const char* FASSUNGEN_SPERRE = "fassungen.sperre";
inline constexpr const char* HINWEIS_WARTET_SPEICHER = "fassung_wartet_speicher";

inline constexpr const char* ANDERE_INSTANZ_TEXT =
    "Upload-Fassungen bearbeitet gerade ein anderes Fieldreel-Fenster - bitte dort weitermachen oder es schließen.";
inline constexpr const char* QUELLE_FEHLT_TEXT = "Die Aufnahme liegt nicht mehr auf diesem Rechner.";
inline constexpr const char* PLATZ_TEXT = "Auf dem Laufwerk ist zu wenig Platz.";

// Makes one version (render::upload_fassung with the program's ffmpeg, low
// priority); throws RenderFehler or anything else on failure.
using FassungMachen = std::function<render::FassungErgebnis(
    const std::filesystem::path& quelle, const std::filesystem::path& ordner, const render::UploadProfil& profil,
    const render::ProzentMeldung& bei_fortschritt, const platform::Abbruch& abbruch)>;

// What the queue asks the world; empty members take the system's answer
// (none for render_laeuft and dauer_s).
struct FassungenUmgebung {
  FassungMachen machen;
  std::function<bool()> render_laeuft;  // a highlight job is running
  std::function<std::optional<std::uint64_t>()> freier_speicher;  // MemAvailable
  std::function<std::optional<std::uint64_t>(const std::filesystem::path&)> freier_platz;
  std::function<std::optional<double>(const std::filesystem::path&)> dauer_s;  // of a recording
  std::chrono::milliseconds sperre_takt{10000};  // between two tries to take over
  std::chrono::milliseconds pruef_takt{5000};    // between two memory checks
  std::chrono::milliseconds leer_takt{60000};    // the longest sleep without orders
};

class FassungenWarteschlange {
 public:
  FassungenWarteschlange(const Orte& orte, platform::Belegungen& belegungen, FassungenUmgebung umgebung);
  ~FassungenWarteschlange();
  FassungenWarteschlange(const FassungenWarteschlange&) = delete;
  FassungenWarteschlange& operator=(const FassungenWarteschlange&) = delete;

  // Tries the lock file and, when this copy owns the queue, loads fassungen.json
  // (running orders wait again with their half-written output deleted, orders
  // of a missing source fail, ended ones older than 7 days are dropped). Never
  // throws for an unreadable file: the queue then starts empty. Throws
  // std::filesystem errors when the video folder cannot be created.
  void laden();
  // Starts the worker; later calls do nothing.
  void starten();
  void anhalten();

  // POST /api/fassungen {file, profil, nachher?}: 202 {id} for a new order,
  // 200 {id} for the open order of the same recording and profile.
  HandlerAntwort anlegen(const nlohmann::json& koerper);
  // GET /api/fassungen: 200 {auftraege}; empty while another copy owns the queue.
  HandlerAntwort liste() const;
  // POST /api/fassungen/<id>/abbrechen: a waiting order is removed, a running
  // one is killed and ends "abgebrochen", an ended one is left alone; 200 {ok}.
  HandlerAntwort abbrechen(const std::string& id);
  // POST /api/fassungen/<id>/quittieren: removes an ended order; 409 for an open one.
  HandlerAntwort quittieren(const std::string& id);
  // After recordings were renamed: waiting orders and results follow the names.
  void umbenennen(const library::Umbenennungen& paare);

  bool ist_besitzer() const;

 private:
  void laden_();                       // reads the file; caller holds no lock
  void speichern_();                   // caller holds lock_
  FassungAuftrag* finde_(const std::string& id);  // caller holds lock_
  void arbeiten_();
  void bearbeiten_(const std::string& id);
  bool speicher_wartet_(const std::string& id);   // true: go on with the order
  // Ends the order (caller holds no lock): the given fields, hint cleared, fertigAm now, saved.
  void beenden_(const std::string& id, const std::function<void(FassungAuftrag&)>& setzen);

  const Orte& orte_;
  platform::Belegungen& belegungen_;
  FassungenUmgebung umgebung_;

  mutable std::mutex lock_;  // guards auftraege_, abbruch_, besitzer_, sperre_, stopp_
  std::condition_variable wecker_;  // an order came, went or ended; loading; stopping
  std::vector<FassungAuftrag> auftraege_;
  std::map<std::string, std::shared_ptr<std::atomic<bool>>> abbruch_;  // per running order
  bool besitzer_ = true;
  platform::Dateisperre sperre_;
  bool stopp_ = false;
  std::atomic<bool> anhalten_{false};  // read by the running version without the lock
  std::thread arbeiter_;
};

}  // namespace fieldreel::jobs
