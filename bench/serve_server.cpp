// The local server alone, for bench/serve.sh: builds the folders of a
// development run below the given folder, creates the server with create_server
// on a free loopback port (as start-up does, with its highlight worker, without the window), prints
// "port <n>" and "videos <folder>" on standard output, and serves until SIGTERM
// or SIGINT. Request log lines go to the error output as in the program.
// With a second argument, the output of speicher_lauf (tests/music): library
// music then loads from that stand-in store, which only this run trusts.
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <pthread.h>
#include <thread>

#include "common/einstellungen.hpp"
#include "common/host_endung.hpp"
#include "common/orte.hpp"
#include "server/server.hpp"

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) {
    std::cerr << "Aufruf: serve_server <ordner> [<Ausgabe von speicher_lauf>]\n";
    return 2;
  }
  namespace fs = std::filesystem;
  const fs::path wurzel = fs::absolute(argv[1]);
  fs::create_directories(wurzel / "programm");
  fs::create_directories(wurzel / "home");

  // Block the stop signals before any thread starts, so that only sigwait sees them.
  sigset_t stopp;
  sigemptyset(&stopp);
  sigaddset(&stopp, SIGTERM);
  sigaddset(&stopp, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stopp, nullptr);

  fieldreel::Orte orte(wurzel / "programm", wurzel / "home", fieldreel::Bauart::entwicklung);
  fieldreel::Einstellungen einstellungen(orte.settings_path());
  fieldreel::server::DienstOptionen optionen;
  if (argc == 3) {
    std::ifstream speicher(argv[2]);
    std::string art, wert;
    while (speicher >> art && std::getline(speicher >> std::ws, wert)) {
      if (art == "ca") optionen.laden.zugang.ca_datei = wert;
      if (art == "verbinden") optionen.laden.zugang.verbinden_zu = wert;
      if (art == "endung") einstellungen.save_settings({{fieldreel::EINSTELLUNG_HOST_ENDUNG, wert}});
    }
    if (optionen.laden.zugang.ca_datei.empty() || optionen.laden.zugang.verbinden_zu.empty()) {
      std::cerr << "Keine Angaben des Speichers in " << argv[2] << "\n";
      return 2;
    }
  }
  fieldreel::server::Dienstbestand dienste(orte, einstellungen, optionen);
  auto server = fieldreel::server::create_server(dienste.dienste(), 0);
  fs::create_directories(orte.get_videos_dir());
  std::cout << "port " << server->port() << "\nvideos " << orte.get_videos_dir().string() << std::endl;

  std::thread faden([&] { server->serve_forever(); });
  int signal = 0;
  sigwait(&stopp, &signal);
  server->shutdown();
  faden.join();
  // Connection threads are detached and may still run: end without destructors.
  std::_Exit(0);
}
