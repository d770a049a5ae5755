// Test helper for the process runner.
//   prozess_helfer warten    starts "sleep 30" through the runner, prints the
//                            child's pid and waits to be killed.
//   prozess_helfer beenden   starts "sleep 30", ends it with alle_beenden and
//                            prints how the run ended and whether a later start
//                            was refused.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>

#include <unistd.h>

#include "platform/prozess.hpp"

using namespace fieldreel;

namespace {

// Whether the child already runs "sleep": only after exec has it passed its
// start-up (death signal set, parent checked), so a kill of this process from
// then on must reach it as the death signal.
bool laeuft_sleep(pid_t kind) {
  std::ifstream befehl("/proc/" + std::to_string(kind) + "/cmdline", std::ios::binary);
  std::string name;
  std::getline(befehl, name, '\0');
  return name == "sleep";
}

pid_t auf_kind_warten() {
  for (int versuch = 0; versuch < 500; ++versuch) {
    auto kinder = platform::lebende_kinder();
    if (!kinder.empty() && laeuft_sleep(kinder.front())) return kinder.front();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return -1;
}

const char* ende_text(platform::ProzessEnde ende) {
  switch (ende) {
    case platform::ProzessEnde::nicht_gestartet: return "nicht_gestartet";
    case platform::ProzessEnde::abgebrochen: return "abgebrochen";
    case platform::ProzessEnde::zeitlimit: return "zeitlimit";
    case platform::ProzessEnde::signal: return "signal";
    case platform::ProzessEnde::beendet: return "beendet";
  }
  return "?";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  platform::ProzessAuftrag auftrag;
  auftrag.argumente = {"sleep", "30"};
  platform::ProzessErgebnis ergebnis;
  std::thread laeufer([&] { ergebnis = platform::prozess_ausfuehren(auftrag); });
  pid_t kind = auf_kind_warten();
  std::printf("%d\n", static_cast<int>(kind));
  std::fflush(stdout);
  if (std::strcmp(argv[1], "warten") == 0) {
    laeufer.join();  // never returns before the test kills this process
    return 0;
  }
  platform::alle_beenden();
  laeufer.join();
  platform::ProzessErgebnis spaeter = prozess_ausfuehren(auftrag);
  std::printf("%s %s\n", ende_text(ergebnis.ende), ende_text(spaeter.ende));
  return 0;
}
