#pragma once
// The main window: a GTK window hosting a WebKit web view that shows the
// interface served by the local server.
//
// Everything except _quit_for_update runs on the main thread, after
// fenster_werkzeug_starten() has returned true. The Fenster owns its GTK widgets
// and its web context; a bridge registered with bruecke_anmelden is borrowed and
// must outlive the window.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "shell/bruecke.hpp"

typedef struct _GtkWindow GtkWindow;

namespace fieldreel::shell {

// The fixed shape of a window and where its web storage lives.
struct Fenstereinrichtung {
  std::string titel = "Fieldreel";
  std::string adresse;
  int breite_px = 1400;
  int hoehe_px = 900;
  int min_breite_px = 900;
  int min_hoehe_px = 600;
  // Base folder of the persistent storage (its Daten and Zwischenspeicher);
  // none: WebKit's own default location, named explicitly (profil.hpp).
  std::optional<std::filesystem::path> profil;
};

// One top-level web-view window with persistent storage, downloads into the
// user's download folder and media playback enabled. Its view loads only its
// start address and that address's origin (see wache.hpp).
class Fenster {
 public:
  explicit Fenster(const Fenstereinrichtung& einrichtung);
  // A second window (the player) on the main window's web context, so that
  // both pages share one storage; einrichtung.profil is not used. Closing it
  // does not end the loop. `hauptfenster` must outlive it.
  Fenster(const Fenstereinrichtung& einrichtung, Fenster& hauptfenster);
  ~Fenster();
  Fenster(const Fenster&) = delete;
  Fenster& operator=(const Fenster&) = delete;

  // Exposes `bruecke` to the page as window.fieldreel.api. It answers only
  // while the view shows a page of `herkunft` (an origin such as
  // "http://127.0.0.1:8000"); a call from any other page is rejected with
  // "Nur für die eigene Oberfläche." and the bridge is not called. Call once,
  // before zeigen_und_laufen.
  void bruecke_anmelden(Bruecke& bruecke, const std::string& herkunft);

  // Called once when the window has been closed (before the loop returns).
  void bei_geschlossen(std::function<void()> rueckruf);

  // Shows the window, loads the address and runs the GTK loop until this window
  // is closed (by the user, by _quit_for_update or by SIGTERM/SIGINT, which it
  // unblocks for the calling thread and handles in the loop).
  void zeigen_und_laufen();

  // Shows the window and loads the address without running the loop (for a
  // second window while the main window's loop runs).
  void zeigen();

  // Loads `adresse` instead of the start address and raises the window (for
  // the player window, told another video). Only addresses of the window's
  // own origin load (wache.hpp).
  void laden(const std::string& adresse);

  // Closes the window as the user would (bei_geschlossen runs).
  void schliessen();

  // Whether the window is in full screen now, as the window manager last said.
  bool ist_vollbild() const;

  // Full screen on the monitor the window lies on, or back to its normal frame;
  // returns the new state (false for a closed window).
  bool vollbild_umschalten();

  // The GTK window, e.g. as parent of a dialog; null once it is closed.
  GtkWindow* gtk_fenster() const;

  // Closes every open top-level window. Thread-safe: the work is handed to the
  // main loop. Failures to close one window are ignored.
  void _quit_for_update();

  struct Innen;

 private:
  void aufbauen(const Fenstereinrichtung& einrichtung);

  std::unique_ptr<Innen> innen_;
};

}  // namespace fieldreel::shell
