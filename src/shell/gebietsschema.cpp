#include "shell/gebietsschema.hpp"

#include <gtk/gtk.h>

#include <clocale>
#include <locale>
#include <stdexcept>

#include "shell/desktop_kennung.hpp"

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
  // Named before GTK starts: without argv it would not know the name, and the
  // dock would show a window that belongs to no desktop entry.
  g_set_prgname(DESKTOP_NAME);
  g_set_application_name("Fieldreel");
  gdk_set_program_class(FENSTER_KLASSE);
  gtk_disable_setlocale();
  const bool ist_bereit = gtk_init_check(nullptr, nullptr);
  gebietsschema_festlegen();
  // From the icon theme, where the package puts it; a development run has none
  // installed and shows the desktop's default.
  if (ist_bereit) gtk_window_set_default_icon_name(DESKTOP_NAME);
  return ist_bereit;
}

}  // namespace fieldreel::shell
