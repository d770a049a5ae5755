/*
 * Keeps the order list in memory and mirrors it to a file, serving requests while a worker thread
 * makes the versions. Requests and the worker meet only in the members under lock_: anlegen
 * appends an order and wakes the worker, abbrechen raises a flag that the running version polls.
 * Changes to the set of orders are followed by speichern_, which writes the whole list. Loading
 * comes first, then the thread; anhalten ends both the thread and the ownership for good.
 */
#include "jobs/fassungen_warteschlange.hpp"

#include <algorithm>
#include <set>

#include "common/dateinamen.hpp"
#include "common/faden.hpp"
#include "common/json_zugriff.hpp"
#include "common/protokoll.hpp"
#include "jobs/render_anfrage.hpp"
#include "library/namen.hpp"
#include "platform/speicher.hpp"

namespace fieldreel::jobs {

namespace fs = std::filesystem;
using nlohmann::json;
using Uhr = std::chrono::system_clock;

namespace {

// The extra field lets a client tell this 409 from the one quittieren gives for an open order.
HandlerAntwort andere_instanz() {
  HandlerAntwort antwort = handler_fehler(409, ANDERE_INSTANZ_TEXT);
  antwort.koerper["andereInstanz"] = true;
  return antwort;
}

// Whether an ended order is older than the days it is kept; an unreadable time counts as very old.
bool ist_abgelaufen(const FassungAuftrag& auftrag, Uhr::time_point jetzt) {
  // An order without an end time is judged by its creation time.
  const auto ende = fassung_zeit_lesen(auftrag.fertig_am.value_or(auftrag.erstellt));
  return !ende || jetzt - *ende > std::chrono::days(FASSUNG_AUFBEWAHRUNG_TAGE);
}

// Removes the work files an interrupted version left beside its source, matched by the source name
// without its ending: "a.mp4" gives "a". Errors when opening the folder or removing a file are
// ignored, so leftovers do not stop loading.
void halbfertige_entfernen(const fs::path& videos, const std::string& quelle) {
  const std::string stamm = fs::path(quelle).stem().string();
  std::error_code fehler;
  for (const auto& eintrag : fs::directory_iterator(videos, fehler)) {
    const std::string name = eintrag.path().filename().string();
    if (!render::ist_fassung_arbeitsname(name, stamm)) continue;
    std::error_code ignoriert;
    if (eintrag.is_regular_file(ignoriert)) fs::remove(eintrag.path(), ignoriert);
  }
}

}  // namespace

// Fills empty callbacks so that the worker can call them unchecked. There is no default for
// machen: the caller has to supply it.
FassungenWarteschlange::FassungenWarteschlange(const Orte& orte, platform::Belegungen& belegungen,
                                               FassungenUmgebung umgebung)
    : orte_(orte), belegungen_(belegungen), umgebung_(std::move(umgebung)) {
  if (!umgebung_.freier_speicher) umgebung_.freier_speicher = platform::verfuegbarer_arbeitsspeicher_bytes;
  if (!umgebung_.freier_platz) umgebung_.freier_platz = platform::freier_platz_bytes;
  if (!umgebung_.render_laeuft) umgebung_.render_laeuft = [] { return false; };
  if (!umgebung_.dauer_s) umgebung_.dauer_s = [](const fs::path&) { return std::optional<double>(); };
}

// The thread uses the members, so it has to be joined before they are destroyed.
FassungenWarteschlange::~FassungenWarteschlange() { anhalten(); }

void FassungenWarteschlange::laden() {
  platform::SperrStand stand{};
  platform::Dateisperre sperre =
      platform::Dateisperre::versuchen(orte_.fassungen_pfad().parent_path() / FASSUNGEN_SPERRE, stand);
  {
    std::lock_guard<std::mutex> halter(lock_);
    // Only a lock held elsewhere denies ownership; every other outcome of the try counts as owning
    // the queue.
    besitzer_ = stand != platform::SperrStand::woanders;
    sperre_ = std::move(sperre);
    if (!besitzer_) {
      // Without ownership no stale orders may remain. The worker retries the lock later and loads
      // the file then.
      auftraege_.clear();
      abbruch_.clear();
      return;
    }
  }
  laden_();
}

// Builds the new list from the file without lock_ and swaps it in at the end, so requests do not
// wait for the file system. Used both at start-up and when the worker takes the queue over.
void FassungenWarteschlange::laden_() {
  const Uhr::time_point jetzt = Uhr::now();
  const fs::path videos = orte_.get_videos_dir();
  FassungenInhalt inhalt = fassungen_lesen(orte_.fassungen_pfad(), jetzt);
  std::vector<FassungAuftrag> behalten;
  std::set<std::string> ids;
  for (FassungAuftrag& auftrag : inhalt.auftraege) {
    // The first order with an id wins; a second one could not be reached through finde_.
    if (!ids.insert(auftrag.id).second) continue;
    std::error_code fehler;
    if (!auftrag.ist_offen()) {
      // A finished order that still has a follow-up step and an existing result is kept however
      // old it is. The stored result carries a path prefix, so only its file name is joined to the
      // folder.
      const bool nachher_offen = auftrag.status == STATUS_FERTIG && !auftrag.nachher.is_null() && auftrag.ergebnis &&
                                 fs::is_regular_file(videos / fs::path(*auftrag.ergebnis).filename(), fehler);
      if (!nachher_offen && ist_abgelaufen(auftrag, jetzt)) continue;
    } else {
      // An order still marked running in the file was interrupted. It goes back to waiting, and
      // its partial output is deleted because the version is made from the start.
      if (auftrag.status == STATUS_LAEUFT) {
        auftrag.status = STATUS_WARTET;
        halbfertige_entfernen(videos, auftrag.dateiname());
      }
      auftrag.fortschritt = 0;
      auftrag.hinweis_code.reset();
      // Failing it here shows the reason in the list straight away instead of when its turn comes.
      if (!fs::is_regular_file(videos / auftrag.dateiname(), fehler)) {
        auftrag.status = STATUS_FEHLER;
        auftrag.fehler_code = "quelle_fehlt";
        auftrag.fehler = QUELLE_FEHLT_TEXT;
        auftrag.fertig_am = fassung_zeit(jetzt);
      }
    }
    behalten.push_back(std::move(auftrag));
  }
  {
    std::lock_guard<std::mutex> halter(lock_);
    auftraege_ = std::move(behalten);
    abbruch_.clear();
    // Writes back what was changed or dropped above, but creates no file when there was none and
    // there are no orders.
    if (inhalt.datei_da || !auftraege_.empty()) speichern_();
  }
  wecker_.notify_all();
}

// A failed write is logged and not passed on: the orders in memory stay valid, and the next change
// writes the complete list again.
void FassungenWarteschlange::speichern_() {
  try {
    fassungen_schreiben(orte_.fassungen_pfad(), auftraege_);
  } catch (const std::exception& fehler) {
    protokoll(std::string("fassungen.json nicht geschrieben: ") + fehler.what());
  }
}

// The pointer is good only while lock_ is held and until auftraege_ gains or loses an element.
FassungAuftrag* FassungenWarteschlange::finde_(const std::string& id) {
  const auto it = std::find_if(auftraege_.begin(), auftraege_.end(), [&](const FassungAuftrag& a) { return a.id == id; });
  return it == auftraege_.end() ? nullptr : &*it;
}

// Checks the request without lock_, then joins an open order or appends a new one in a single
// locked section, so two equal requests at the same time cannot both create an order.
HandlerAntwort FassungenWarteschlange::anlegen(const json& koerper) {
  if (!koerper.is_object()) return handler_fehler(400, UNGUELTIGES_JSON);
  if (!ist_besitzer()) return andere_instanz();
  const json& datei_wert = mitglied(koerper, "file");
  const std::string datei_text = datei_wert.is_string() ? datei_wert.get<std::string>() : std::string();
  const auto name = library::gesendeter_dateiname(datei_text);
  // Work files and names without a video ending get the same 404 as a missing file.
  std::error_code fehler;
  if (!name || library::ist_arbeitsdatei(*name) || !library::hat_video_endung(*name) ||
      !fs::is_regular_file(orte_.get_videos_dir() / *name, fehler))
    return handler_fehler(404, "Video nicht gefunden: " + datei_text);
  const json& profil = mitglied(koerper, "profil");
  if (!profil.is_string() || !render::upload_profil(profil.get<std::string>()))
    return handler_fehler(400, "Unbekanntes Profil der Upload-Fassung.");
  const auto nachher = nachher_pruefen(mitglied(koerper, "nachher"));
  if (!nachher) return handler_fehler(400, "Ungültige Angabe, was nach der Upload-Fassung passieren soll.");

  const std::string datei = std::string(VIDEOS_PRAEFIX) + *name;
  std::lock_guard<std::mutex> halter(lock_);
  // Asked again, because ownership may have been lost during the unlocked checks above.
  if (!besitzer_) return andere_instanz();
  for (FassungAuftrag& auftrag : auftraege_) {
    // Ended orders do not match, so the same recording and profile can be ordered again after
    // success or failure.
    if (auftrag.datei != datei || auftrag.profil != profil || !auftrag.ist_offen()) continue;
    // A repeated request may replace the follow-up step, but one that names none leaves the
    // earlier choice in place.
    if (!nachher->is_null() && auftrag.nachher != *nachher) {
      auftrag.nachher = *nachher;
      speichern_();
    }
    return {200, json{{"id", auftrag.id}}};
  }
  FassungAuftrag neu;
  neu.id = neue_job_id();
  neu.datei = datei;
  neu.profil = profil.get<std::string>();
  neu.nachher = *nachher;
  neu.erstellt = fassung_zeit(Uhr::now());
  auftraege_.push_back(neu);
  speichern_();
  // Ends the idle sleep of the worker, which could otherwise last up to leer_takt.
  wecker_.notify_all();
  return {202, json{{"id", neu.id}}};
}

// Every record is built under lock_, so the list is one consistent snapshot even while the worker
// reports progress.
HandlerAntwort FassungenWarteschlange::liste() const {
  json liste = json::array();
  std::lock_guard<std::mutex> halter(lock_);
  if (besitzer_)
    for (const FassungAuftrag& auftrag : auftraege_) liste.push_back(als_json(auftrag));
  return {200, json{{"auftraege", std::move(liste)}}};
}

// A waiting order vanishes at once. For a running one the answer comes before the version has
// stopped, and the worker records the end later through beenden_.
HandlerAntwort FassungenWarteschlange::abbrechen(const std::string& id) {
  std::lock_guard<std::mutex> halter(lock_);
  if (!besitzer_) return andere_instanz();
  FassungAuftrag* auftrag = finde_(id);
  if (auftrag == nullptr) return handler_fehler(404, "Auftrag nicht gefunden.");
  if (auftrag->status == STATUS_WARTET) {
    // This invalidates auftrag, which must not be used after this point.
    std::erase_if(auftraege_, [&](const FassungAuftrag& a) { return a.id == id; });
    speichern_();
    wecker_.notify_all();
  } else if (auftrag->status == STATUS_LAEUFT) {
    // Only the flag is raised; the status stays with the worker, which may still finish if the
    // version completes before it polls.
    if (const auto it = abbruch_.find(id); it != abbruch_.end()) *it->second = true;
  }
  return {200, json{{"ok", true}}};
}

HandlerAntwort FassungenWarteschlange::quittieren(const std::string& id) {
  std::lock_guard<std::mutex> halter(lock_);
  if (!besitzer_) return andere_instanz();
  FassungAuftrag* auftrag = finde_(id);
  if (auftrag == nullptr) return handler_fehler(404, "Auftrag nicht gefunden.");
  // An open order may belong to the worker; removing it is left to abbrechen.
  if (auftrag->ist_offen()) return handler_fehler(409, "Der Auftrag ist noch nicht beendet.");
  std::erase_if(auftraege_, [&](const FassungAuftrag& a) { return a.id == id; });
  speichern_();
  return {200, json{{"ok", true}}};
}

// Rewrites stored addresses pair by pair and saves at most once for the whole batch. A finished
// order keeps its source name, and only its result follows the rename.
void FassungenWarteschlange::umbenennen(const library::Umbenennungen& paare) {
  std::lock_guard<std::mutex> halter(lock_);
  bool geaendert = false;
  for (const auto& [alt, neu] : paare) {
    const std::string alt_adresse = std::string(VIDEOS_PRAEFIX) + alt;
    const std::string neu_adresse = std::string(VIDEOS_PRAEFIX) + neu;
    for (FassungAuftrag& auftrag : auftraege_) {
      // A running order holds its source, so its rename was refused before it got here.
      if (auftrag.status == STATUS_WARTET && auftrag.datei == alt_adresse) {
        auftrag.datei = neu_adresse;
        geaendert = true;
      }
      if (auftrag.status == STATUS_FERTIG && auftrag.ergebnis == alt_adresse) {
        auftrag.ergebnis = neu_adresse;
        geaendert = true;
      }
    }
  }
  if (geaendert) speichern_();
}

// The answer can be outdated as soon as lock_ is released, so a change has to check besitzer_
// again under the lock.
bool FassungenWarteschlange::ist_besitzer() const {
  std::lock_guard<std::mutex> halter(lock_);
  return besitzer_;
}

void FassungenWarteschlange::starten() {
  std::lock_guard<std::mutex> halter(lock_);
  // A thread that was started stays joinable until anhalten joins it, and stopp_ is not reset, so
  // a stopped queue cannot be started again.
  if (arbeiter_.joinable() || stopp_) return;
  arbeiter_ = faden_starten([this] { arbeiten_(); });
}

// The order matters: flags, wake-up, join, then the file lock. Giving the lock up before the
// worker has ended would let another copy load the orders while this one still writes them.
// Calling it twice does no harm.
void FassungenWarteschlange::anhalten() {
  {
    std::lock_guard<std::mutex> halter(lock_);
    // Set under lock_, so a worker between its check and its wait cannot miss the wake-up.
    stopp_ = true;
    anhalten_ = true;
  }
  wecker_.notify_all();
  // Joined without lock_, since the worker needs it to finish. The id check keeps the worker from
  // joining itself.
  if (arbeiter_.joinable() && arbeiter_.get_id() != std::this_thread::get_id()) arbeiter_.join();
  std::lock_guard<std::mutex> halter(lock_);
  besitzer_ = false;
  sperre_ = platform::Dateisperre();
}

}  // namespace fieldreel::jobs
