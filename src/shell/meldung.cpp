#include "shell/meldung.hpp"

#include <gtk/gtk.h>

#include <cstdio>

#include "common/protokoll.hpp"

namespace fieldreel::shell {

void meldung_zeigen(const std::string& text, Anzeige anzeige, const std::string& titel) {
  try {
    protokoll("Meldung: " + text.substr(0, text.find('\n')));
    if (anzeige == Anzeige::konsole) {
      std::fprintf(stderr, "Meldung: %s\n", text.c_str());
      std::fflush(stderr);
      return;
    }
    GtkWidget* dialog = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_INFO, GTK_BUTTONS_OK,
                                               "%s", text.c_str());
    gtk_window_set_title(GTK_WINDOW(dialog), titel.c_str());
    gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);
    gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER);
    gtk_window_present(GTK_WINDOW(dialog));
    gtk_dialog_run(GTK_DIALOG(dialog));
    gtk_widget_destroy(dialog);
    while (gtk_events_pending()) gtk_main_iteration();
  } catch (...) {
  }
}

}  // namespace fieldreel::shell
