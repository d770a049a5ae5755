#include "shell/einstieg.hpp"

#include <csignal>
#include <cstdlib>
#include <cstdio>
#include <exception>

#include "common/orte.hpp"
#include "common/protokoll.hpp"
#include "platform/deskriptoren.hpp"
#include "shell/anwendung.hpp"
#include "shell/beenden.hpp"
#include "shell/gebietsschema.hpp"
#include "shell/ohne_fenster.hpp"

namespace fieldreel::shell {

namespace {

bool hat_bildschirm() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
    const char* wert = std::getenv(name);
    if (wert != nullptr && *wert != '\0') return true;
  }
  return false;
}

}  // namespace

std::optional<int> jubel_abzweig(const std::vector<std::string>& argumente) {
  if (argumente.empty() || argumente.front() != "--jubel-analyse") return std::nullopt;
  std::fprintf(stderr, "Die Jubel-Analyse ist in dieser Fassung noch nicht enthalten.\n");
  return 1;
}

int einstieg(int argc, char** argv) {
  const std::vector<std::string> argumente(argv + (argc > 0 ? 1 : 0), argv + argc);
  if (auto code = jubel_abzweig(argumente)) return *code;

  std::signal(SIGPIPE, SIG_IGN);
  // Idle connections must not use up the descriptors that requests and renders need.
  platform::deskriptor_grenze_anheben();
  ende_signale_sperren();
  gebietsschema_festlegen();
  Startoptionen optionen;
  for (const auto& argument : argumente) {
    if (argument == "--ohne-fenster") optionen.ist_ohne_fenster = true;
  }
  // The toolkit starts before the log's reader thread, so that the locale is
  // settled while the process still has one thread.
  optionen.hat_bildschirm = !optionen.ist_ohne_fenster && hat_bildschirm() && fenster_werkzeug_starten();
  try {
    const Orte orte = Orte::fuer_diesen_prozess();
    protokoll_einrichten(orte);
    Beendenhaken haken;
    return desktop_main(orte, optionen, haken);
  } catch (const std::exception& fehler) {
    protokoll(std::string("Start FEHLGESCHLAGEN: ") + fehler.what());
    ausgeben(std::string("Fieldreel: ") + fehler.what() + "\n", Ausgabe::fehler);
    return 1;
  }
}

}  // namespace fieldreel::shell
