/*
 * Brings the application up, keeps it running until the window closes or a stop signal arrives,
 * and takes it down again. The steps build on each other: port probe, profile folder, settings,
 * services, server, then the serve loop on a second thread while the main thread runs the window
 * or waits. Both ways of running meet in the same ending, which stops the server, joins its thread
 * and then ends the services. The normal end leaves through prozess_beenden, not by returning.
 */
#include "shell/anwendung.hpp"

#include <signal.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>
#include <thread>

#include "common/einstellungen.hpp"
#include "common/faden.hpp"
#include "common/orte.hpp"
#include "common/protokoll.hpp"
#include "common/typ_name.hpp"
#include "platform/prozess.hpp"
#include "server/server.hpp"
#include "shell/api.hpp"
#include "shell/beenden.hpp"
#include "shell/fenster.hpp"
#include "shell/meldung.hpp"
#include "shell/ohne_fenster.hpp"
#include "shell/profil.hpp"
#include "shell/pruefung.hpp"

namespace fieldreel::shell {

namespace {

// An unreadable version.txt is only logged with the system's reason; the start goes on.
void version_protokollieren(const Orte& orte) {
  std::ifstream datei(orte.get_base_path() / "version.txt");
  if (!datei) {
    protokoll(std::string("Version unbekannt: version.txt nicht lesbar: ") + std::strerror(errno));
    return;
  }
  protokoll("Version " + orte.version());
}

std::string signal_name(int nummer) {
  switch (nummer) {
    case SIGINT: return "SIGINT";
    case SIGTERM: return "SIGTERM";
    case SIGHUP: return "SIGHUP";
    default: return std::to_string(nummer);
  }
}

// Worker threads of the server are daemons that may still use the services on
// this stack: the process ends here without unwinding, after ending every child
// process that is still running and flushing output.
[[noreturn]] void prozess_beenden(int code) {
  platform::alle_beenden();
  std::cout.flush();
  std::cerr.flush();
  std::fflush(nullptr);
  protokoll_beenden();
  // std::_Exit runs no destructors or atexit handlers and need not flush stdio, so whatever must
  // still be written has to be flushed before it.
  std::_Exit(code);
}

}  // namespace

int desktop_main(const Orte& orte, const Startoptionen& optionen, Beendenhaken& haken) {
  version_protokollieren(orte);
  protokoll("Kanal " + orte.kanal());

  const bool hat_fenster = optionen.hat_bildschirm && !optionen.ist_ohne_fenster;
  if (optionen.ist_ohne_fenster) {
    protokoll("Start ohne Fenster (--ohne-fenster)");
  } else if (!optionen.hat_bildschirm) {
    protokoll("Kein Bildschirm gefunden - Start ohne Fenster");
  }
  // A dialog takes both a packaged program and a window; an unpackaged run reports on the console
  // even with a display.
  const Anzeige anzeige = orte.ist_gepackt() && hat_fenster ? Anzeige::dialog : Anzeige::konsole;
  const Zeigen zeigen = [anzeige](const std::string& text) { meldung_zeigen(text, anzeige); };

  {
    // Nothing is started yet that needs an orderly end, so a stop signal during
    // the probe (up to 11 s with a silent listener) ends the process at once
    // by its default action instead of waiting in the blocked mask.
    ende_signale_freigeben();
    const bool ist_frei = start_pruefen(server::PORT, zeigen);
    ende_signale_sperren();
    if (!ist_frei) return START_ABGELEHNT_CODE;
  }

  // Stays empty without a window; with one, empty means that the old data place remains in use, as
  // the log lines below say.
  std::optional<std::filesystem::path> profil;
  if (hat_fenster) profil = profil_einrichten(orte, alter_datenort());

  protokoll("Start Server auf 127.0.0.1:" + std::to_string(server::PORT));
  // Declared in order of dependence and outside the try block: the services refer to the settings,
  // the server to the services, and all three are used until the end.
  std::unique_ptr<Einstellungen> einstellungen;
  std::unique_ptr<server::Dienstbestand> dienste;
  std::unique_ptr<server::Server> server;
  try {
    einstellungen = std::make_unique<Einstellungen>(orte.settings_path());
    dienste = std::make_unique<server::Dienstbestand>(orte, *einstellungen);
    server = server::create_server(dienste->dienste(), server::PORT);
  } catch (const std::exception& fehler) {
    protokoll("Start Server FEHLGESCHLAGEN (Port " + std::to_string(server::PORT) + "): " + typ_name(fehler) + ": " +
              fehler.what());
    zeigen(server_fehler_text(fehler));
    // create_server starts the workers before it binds the port, so after a failed bind they may
    // already be using dienste. Ending the process here avoids destroying the services under them.
    prozess_beenden(1);
  }

  // An exception leaving a thread's function would terminate the process, so it is logged here;
  // the main thread carries on with its window or its wait.
  std::thread bediener = faden_starten([&server] {
    try {
      server->serve_forever();
    } catch (const std::exception& fehler) {
      protokoll(std::string("Server FEHLGESCHLAGEN: ") + fehler.what());
    }
  });
  protokoll("Start Server ok (Port " + std::to_string(server->port()) + ")");

  if (hat_fenster) {
    const std::string herkunft = "http://127.0.0.1:" + std::to_string(server::PORT);
    Fenstereinrichtung einrichtung;
    einrichtung.adresse = herkunft + "/index.html";
    einrichtung.profil = profil;
    Fenster fenster(einrichtung);
    Api api(orte, *einstellungen, fenster, herkunft);
    fenster.bruecke_anmelden(api, herkunft);
    haken.setzen([&fenster] { fenster._quit_for_update(); });
    fenster.bei_geschlossen([&haken, &api] {
      // The hook refers to the local fenster, so it must be cleared before that object goes away.
      haken.setzen(nullptr);
      api.spielerfenster_schliessen();
    });
    if (profil) {
      protokoll("Profil fuer das Fenster: " + profil->string());
    } else {
      protokoll("Profil fuer das Fenster: der alte Ort " + alter_datenort().string() + " (Zwischenspeicher " +
                alter_zwischenspeicherort().string() + ")");
    }
    protokoll("Start Fenster (webkitgtk)");
    fenster.zeigen_und_laufen();
    protokoll("Fenster geschlossen");
  } else {
    std::filesystem::path videos;
    // Without the folder the server still runs; videos is then passed on as an empty path.
    try {
      videos = orte.get_videos_dir();
    } catch (const std::exception& fehler) {
      protokoll(std::string("Videos-Ordner nicht angelegt: ") + fehler.what());
    }
    const int signal_nummer = ohne_fenster_laufen(server->port(), videos);
    protokoll("Signal " + signal_name(signal_nummer) + " - Server wird beendet");
  }

  server->shutdown();
  // Joined before the services end, so that no new connection is accepted while beenden stops the
  // queues and child processes.
  bediener.join();
  if (!hat_fenster) protokoll("Server beendet");
  dienste->beenden();
  protokoll("Ende");
  prozess_beenden(0);
}

}  // namespace fieldreel::shell
