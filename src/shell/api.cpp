/*
 * Answers the calls that the web pages in the windows make to the desktop: dialogs, the player
 * window, opening folders and pages, and saving a copy of a video. A call arrives in aufrufen by
 * name, is looked up in one static table and gets an Antwort, which its entry fulfils at once or
 * hands on to a dialog or thread that settles it later. Exceptions thrown before that leave
 * aufrufen for its caller. The player window has a bridge of its own, PlayerApi, which offers a
 * single method and passes it back to Api.
 */
#include "shell/api.hpp"

#include <gtk/gtk.h>

#include <functional>

#include "common/einstellungen.hpp"
#include "common/faden.hpp"
#include "common/orte.hpp"
#include "common/protokoll.hpp"
#include "common/zeit.hpp"
#include "ffmpeg/ffmpeg_lauf.hpp"
#include "library/vordruck.hpp"
#include "shell/dateimanager.hpp"
#include "shell/dialoge.hpp"
#include "shell/fenster.hpp"
#include "shell/oeffnen.hpp"
#include "shell/speichern_unter.hpp"
#include "shell/videofakten.hpp"

namespace fieldreel::shell {

namespace {

constexpr const char* SPIELER_TITEL = "Fieldreel – Wiedergabe";
constexpr int SPIELER_BREITE_PX = 1280;
constexpr int SPIELER_HOEHE_PX = 720;

// Requires a string as the first argument and throws std::invalid_argument otherwise; was names
// the missing thing in that message. Further arguments are ignored.
std::string text_argument(const nlohmann::json& argumente, const char* was) {
  if (argumente.empty() || !argumente.at(0).is_string()) throw std::invalid_argument(std::string(was) + " fehlt");
  return argumente.at(0).get<std::string>();
}

// A query value with every byte outside the unreserved ones and "/" escaped.
std::string uri_kodiert(const std::string& text) {
  // "Highlights/a b.mp4" becomes "Highlights/a%20b.mp4". FALSE has non-ASCII characters escaped
  // too, byte by byte. GLib allocates the result, so it is copied and then released with g_free.
  gchar* kodiert = g_uri_escape_string(text.c_str(), "/", FALSE);
  std::string ergebnis(kodiert);
  g_free(kodiert);
  return ergebnis;
}

// A window closed by the user is deleted once its destroy signal is over.
gboolean fenster_loeschen(gpointer daten) {
  delete static_cast<Fenster*>(daten);
  return G_SOURCE_REMOVE;
}

}  // namespace

// One entry of the method table. ausfuehren must settle antwort itself or pass it to something
// that does, since aufrufen adds no answer of its own.
struct Api::Methode {
  const char* name;
  std::function<void(Api& api, const nlohmann::json& argumente, Antwort& antwort)> ausfuehren;
};

// The single place where a method is registered: methoden lists these names and aufrufen
// dispatches over them, so a new entry is both announced and callable. The table is built on the
// first call and shared from then on; state comes in through the api parameter, not through
// captures.
const std::vector<Api::Methode>& Api::methodentabelle() {
  using J = const nlohmann::json&;
  static const std::vector<Methode> tabelle = {
      // Optional argument: the finished video to play ("Highlights/x.mp4"); an
      // open player window is then told to play it.
      {"open_player_window",
       [](Api& api, J argumente, Antwort& a) { api.spielerfenster_oeffnen(argumente); a.erfuellen(nullptr); }},
      {"toggle_player_fullscreen", [](Api& api, J, Antwort& a) { a.erfuellen(api.spieler_vollbild_umschalten()); }},
      {"close_player_window", [](Api& api, J, Antwort& a) { api.spielerfenster_schliessen(); a.erfuellen(nullptr); }},
      {"pick_video_file",
       [](Api& api, J, Antwort& a) { dialog_zeigen(api.hauptfenster_.gtk_fenster(), Dialogart::videodatei, a); }},
      {"pick_video_files",
       [](Api& api, J, Antwort& a) { dialog_zeigen(api.hauptfenster_.gtk_fenster(), Dialogart::videodateien, a); }},
      // The title argument is accepted and not shown, as on every desktop.
      {"pick_ordner",
       [](Api& api, J, Antwort& a) { dialog_zeigen(api.hauptfenster_.gtk_fenster(), Dialogart::ordner, a); }},
      {"video_aufloesung", [](Api& api, J argumente, Antwort& a) { api.videofakten_liefern(argumente, a); }},
      {"oeffne_handbuch", [](Api&, J, Antwort& a) { mit_standardprogramm_oeffnen(HANDBUCH_ADRESSE); a.erfuellen(nullptr); }},
      {"oeffne_kurzreferenz",
       [](Api&, J, Antwort& a) { mit_standardprogramm_oeffnen(KURZREFERENZ_ADRESSE); a.erfuellen(nullptr); }},
      {"oeffne_analysen", [](Api&, J, Antwort& a) { mit_standardprogramm_oeffnen(ANALYSEN_ADRESSE); a.erfuellen(nullptr); }},
      {"oeffne_webseite", [](Api&, J, Antwort& a) { mit_standardprogramm_oeffnen(WEBSEITE_ADRESSE); a.erfuellen(nullptr); }},
      {"oeffne_store",
       [](Api&, J, Antwort& a) {
         protokoll("Store nicht geoeffnet: kein Microsoft Store unter Linux");
         a.erfuellen(false);
       }},
      {"alte_installation", [](Api& api, J, Antwort& a) { a.erfuellen(api.alte_installation()); }},
      {"alte_installation_gefragt",
       [](Api& api, J, Antwort& a) {
         // Keeps the first ten characters of the log's time stamp. alte_installation only tests
         // that a value is stored, not what it says.
         const std::string heute = log_zeit_stempel().substr(0, 10);
         api.einstellungen_.einstellungen_aendern(
             [&heute](nlohmann::json& daten) { daten[ALTE_INSTALLATION_GEFRAGT_SCHLUESSEL] = heute; });
         a.erfuellen(true);
       }},
      // Linux has no registry, so no older installation made by the Windows installer is ever found.
      {"alte_installation_entfernen", [](Api&, J, Antwort& a) { a.erfuellen(false); }},
      {"oeffne_vordruck",
       [](Api& api, J, Antwort& a) {
         a.erfuellen(vordruck_oeffnen(library::letzter_vordruck(), api.orte_.get_vordrucke_dir(Anlegen::nein)));
       }},
      {"open_videos_folder",
       [](Api& api, J, Antwort& a) {
         mit_standardprogramm_oeffnen(api.orte_.get_videos_dir().string());
         a.erfuellen(nullptr);
       }},
      {"open_highlights_folder", [](Api& api, J argumente, Antwort& a) { api.highlights_zeigen(argumente); a.erfuellen(nullptr); }},
      // Argument: the finished video ("Highlights/x.mp4"). The chosen path once
      // the copy is there, null when the dialog is cancelled, a German rejection
      // when the video is missing or the copy fails.
      {"highlight_speichern_unter",
       [](Api& api, J argumente, Antwort& a) { api.highlight_speichern_unter(argumente, a); }},
  };
  return tabelle;
}

std::vector<std::string> PlayerApi::methoden() const { return {"toggle_player_fullscreen"}; }

// The name is checked again although only one is announced, so another method of Api cannot be
// reached from the player page.
void PlayerApi::aufrufen(const std::string& methode, const nlohmann::json&, Antwort antwort) {
  if (methode != "toggle_player_fullscreen") throw std::invalid_argument("Unbekannte Methode: " + methode);
  antwort.erfuellen(api_.spieler_vollbild_umschalten());
}

Api::Api(const Orte& orte, Einstellungen& einstellungen, Fenster& hauptfenster, std::string herkunft)
    : orte_(orte),
      einstellungen_(einstellungen),
      hauptfenster_(hauptfenster),
      herkunft_(std::move(herkunft)),
      spieler_api_(*this) {}

// Defined here, where Fenster is a complete type, because destroying spielerfenster_ needs it.
Api::~Api() = default;

std::vector<std::string> Api::methoden() const {
  std::vector<std::string> namen;
  for (const auto& methode : methodentabelle()) namen.emplace_back(methode.name);
  return namen;
}

// Names are compared exactly and the first match runs. An unknown name throws, leaving antwort
// unsettled here.
void Api::aufrufen(const std::string& methode, const nlohmann::json& argumente, Antwort antwort) {
  for (const auto& eintrag : methodentabelle()) {
    if (methode == eintrag.name) return eintrag.ausfuehren(*this, argumente, antwort);
  }
  throw std::invalid_argument("Unbekannte Methode: " + methode);
}

// Three cases: no window yet, so one is created; a window and a video, so the window loads the new
// address; a window without a video, so it stays as it is. An argument that is not a string, or
// one for which highlight_adresse yields nothing, counts as no video.
void Api::spielerfenster_oeffnen(const nlohmann::json& argumente) {
  const bool hat_video = !argumente.empty() && argumente.at(0).is_string();
  const std::string video = hat_video ? highlight_adresse(argumente.at(0).get<std::string>()) : "";
  std::string adresse = herkunft_ + "/player.html";
  // A video address "Highlights/a b.mp4" gives "/player.html?datei=Highlights/a%20b.mp4" after the
  // origin.
  if (!video.empty()) adresse += "?datei=" + uri_kodiert(video);
  if (spielerfenster_) {
    if (!video.empty()) spielerfenster_->laden(adresse);
    return;
  }
  Fenstereinrichtung einrichtung;
  einrichtung.titel = SPIELER_TITEL;
  einrichtung.adresse = adresse;
  einrichtung.breite_px = SPIELER_BREITE_PX;
  einrichtung.hoehe_px = SPIELER_HOEHE_PX;
  // The smallest size is a quarter of each side, 320 by 180 pixels, which keeps the 16:9 shape.
  einrichtung.min_breite_px = SPIELER_BREITE_PX / 4;
  einrichtung.min_hoehe_px = SPIELER_HOEHE_PX / 4;
  spielerfenster_ = std::make_unique<Fenster>(einrichtung, hauptfenster_);
  spielerfenster_->bruecke_anmelden(spieler_api_, herkunft_);
  // Closed by the user: forgotten at once (the next open gives a new window
  // with the flag false), deleted after its destroy signal.
  spielerfenster_->bei_geschlossen([this] { g_idle_add(fenster_loeschen, spielerfenster_.release()); });
  // Shown last, once the bridge and the close handler are in place.
  spielerfenster_->zeigen();
}

void Api::spielerfenster_schliessen() { spielerfenster_.reset(); }

// Without a player window the answer is false, the same as for a window that is not in full
// screen.
bool Api::spieler_vollbild_umschalten() { return spielerfenster_ ? spielerfenster_->vollbild_umschalten() : false; }

nlohmann::json Api::alte_installation() const {
  // Outside the store edition the question is reported as already asked, and the settings are not
  // read.
  if (!orte_.ist_store()) return {{"gefunden", false}, {"version", ""}, {"gefragt", true}};
  const nlohmann::json einstellungen = einstellungen_.load_settings();
  const auto gefragt = einstellungen.find(ALTE_INSTALLATION_GEFRAGT_SCHLUESSEL);
  // A key stored as null counts as not asked, just like a missing key.
  return {{"gefunden", false},
          {"version", ""},
          {"gefragt", gefragt != einstellungen.end() && !gefragt->is_null()}};
}

// Looks the facts up on a detached thread, so the calling thread does not wait for ffmpeg. A
// missing or non-string argument becomes an empty path, and a failure is answered with null, not
// with a rejection.
void Api::videofakten_liefern(const nlohmann::json& argumente, Antwort antwort) const {
  const std::string pfad = argumente.empty() || !argumente.at(0).is_string() ? "" : argumente.at(0).get<std::string>();
  const std::filesystem::path programm_ordner = orte_.get_base_path();
  // The thread may outlive this call and the Api object, so it captures copies and not this.
  faden_starten([programm_ordner, pfad, antwort] {
    try {
      antwort.erfuellen(video_fakten(ffmpeg::find_ffmpeg(programm_ordner), pfad));
    } catch (const std::exception&) {
      antwort.erfuellen(nullptr);
    }
  }).detach();
}

void Api::highlights_zeigen(const nlohmann::json& argumente) const {
  const std::filesystem::path ordner = orte_.get_highlights_dir();
  // A missing argument throws here, before anything is opened. An empty result from highlight_pfad
  // falls back to showing the highlights folder itself.
  const std::filesystem::path datei = highlight_pfad(ordner, text_argument(argumente, "Name der Datei"));
  if (datei.empty()) {
    mit_standardprogramm_oeffnen(ordner.string());
    return;
  }
  // An export lies in the Export folder: that folder is shown with it selected.
  im_dateimanager_zeigen(datei, datei.parent_path());
}

// Works in three stages: check the source, let the user choose a target, copy on a thread. Errors
// of the first stage are thrown to the caller of aufrufen; later ones can only reach the page
// through antwort.
void Api::highlight_speichern_unter(const nlohmann::json& argumente, Antwort antwort) const {
  const std::string name = text_argument(argumente, "Name der Datei");
  const std::filesystem::path quelle = highlight_pfad(orte_.get_highlights_dir(), name);
  if (quelle.empty()) throw KopieFehler("Das Highlight-Video wurde nicht gefunden.");
  // Checked before the dialog opens, so the user is not asked for a target when the source is
  // rejected.
  highlight_pruefen(quelle);
  speicherort_waehlen(hauptfenster_.gtk_fenster(), quelle.filename().string(),
                      [quelle, antwort](std::optional<std::filesystem::path> ziel) {
                        // No target means the dialog was cancelled, which is answered with null
                        // and not treated as an error.
                        if (!ziel) {
                          antwort.erfuellen(nullptr);
                          return;
                        }
                        // Copying a large video takes time, so it runs on its own thread and does
                        // not hold up the one that delivered the choice. Source, target and answer
                        // are captured by value because the callback returns first.
                        faden_starten([quelle, ziel = *ziel, antwort] {
                          try {
                            highlight_kopieren(quelle, ziel);
                            antwort.erfuellen(ziel.string());
                          } catch (const KopieFehler& fehler) {
                            // The text of a KopieFehler goes to the page unchanged. The clauses
                            // are tried in order, so this one must stay ahead of the general one,
                            // which logs the technical reason and sends a fixed sentence instead.
                            antwort.ablehnen(fehler.what());
                          } catch (const std::exception& fehler) {
                            protokoll(std::string("Speichern unter fehlgeschlagen: ") + fehler.what());
                            antwort.ablehnen("Die Kopie ist fehlgeschlagen. Bitte noch einmal versuchen.");
                          }
                        }).detach();
                      });
}

}  // namespace fieldreel::shell
