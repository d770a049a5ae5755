#include "shell/gebietsschema.hpp"

#include <gtk/gtk.h>

#include <clocale>
#include <locale>
#include <stdexcept>

namespace fieldreel::shell {

void gebietsschema_festlegen() {
  std::locale benutzer = std::locale::classic();
  try {
    benutzer = std::locale("");
  } catch (const std::runtime_error&) {
  }
  // The C++ global locale also sets the C library's locale, so it comes first.
  std::locale::global(std::locale(benutzer, std::locale::classic(), std::locale::numeric | std::locale::time));
  if (std::setlocale(LC_ALL, "") == nullptr) std::setlocale(LC_ALL, "C");
  std::setlocale(LC_NUMERIC, "C");
  std::setlocale(LC_TIME, "C");
}

bool fenster_werkzeug_starten() {
  gtk_disable_setlocale();
  const bool ist_bereit = gtk_init_check(nullptr, nullptr);
  gebietsschema_festlegen();
  return ist_bereit;
}

}  // namespace fieldreel::shell
