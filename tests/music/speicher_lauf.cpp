// The stand-in object store on its own, for bench/musik.sh: serves the grid
// track of the given length (seconds) until SIGTERM or SIGINT, and prints what
// a server needs to load it, one fact per line: "ca <pem>", "verbinden
// <CONNECT_TO entry>", "endung <host suffix>" and "musik <the request's music
// object as one line of JSON>".
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <pthread.h>

#include "falscher_speicher.hpp"
#include "music/musik_quelle.hpp"
#include "musik_medien.hpp"

int main(int argc, char** argv) {
  if (argc != 2 || std::atof(argv[1]) <= 0) {
    std::cerr << "Aufruf: speicher_lauf <Musikdauer in s>\n";
    return 2;
  }
  using namespace fieldreel;
  // Block the stop signals before any thread starts, so that only sigwait sees them.
  sigset_t stopp;
  sigemptyset(&stopp);
  sigaddset(&stopp, SIGTERM);
  sigaddset(&stopp, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stopp, nullptr);

  const musik::test::RasterMusik& spur = musik::test::raster_musik(std::atof(argv[1]));
  test::FalscherSpeicher speicher;
  speicher.antworten("/bench.m4a", {test::SpeicherAntwort{200, spur.bytes}});
  const musik::LadeOptionen optionen = speicher.lade_optionen();
  const nlohmann::json musik{{"trackId", "0b3c8a52-9d4e-4f61-8a7b-2c5d6e7f8a90"},
                             {"quelle", musik::quelle_json(test::test_quelle("/bench.m4a", spur.bytes))},
                             {"analyse", spur.analyse},
                             {"credit", {{"credit_text", "Musik: Raster"}}},
                             {"ducking", "stark"}};
  std::cout << "ca " << optionen.zugang.ca_datei << "\nverbinden " << optionen.zugang.verbinden_zu << "\nendung "
            << test::STORE_ENDUNG << "\nmusik " << musik.dump() << std::endl;
  int signal = 0;
  sigwait(&stopp, &signal);
  return 0;
}
