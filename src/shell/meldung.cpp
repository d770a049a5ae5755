/*
 * Words a start-up failure as a German sentence and puts a message before the user, as a blocking
 * dialog or as console text.
 */
#include "shell/meldung.hpp"

#include <gtk/gtk.h>

#include <filesystem>
#include <system_error>

#include "common/protokoll.hpp"
#include "common/systemfehler.hpp"

namespace fieldreel::shell {

std::string server_fehler_text(const std::exception& fehler) {
  std::string ursache;
  // filesystem_error derives from system_error, so it has to be tested first; otherwise the path
  // would be missing from the text.
  if (const auto* datei_fehler = dynamic_cast<const std::filesystem::filesystem_error*>(&fehler)) {
    ursache = "Auf „" + datei_fehler->path1().string() + "“ kann nicht zugegriffen werden (" +
              fehler_grund(datei_fehler->code()) + ")";
  } else if (const auto* system_fehler = dynamic_cast<const std::system_error*>(&fehler)) {
    ursache = "Das System meldet: " + fehler_grund(system_fehler->code());
  } else {
    ursache = fehler.what();
  }
  return "Fieldreel konnte nicht starten: " + ursache +
         ".\n\nLäuft Fieldreel vielleicht schon? Sonst bitte den Rechner neu starten.";
}

void meldung_zeigen(const std::string& text, Anzeige anzeige, const std::string& titel) {
  try {
    // Without a line break find gives npos and substr keeps the whole text.
    protokoll("Meldung: " + text.substr(0, text.find('\n')));
    if (anzeige == Anzeige::konsole) {
      ausgeben("Meldung: " + text + "\n", Ausgabe::fehler);
      return;
    }
    // Passed through "%s" so that a percent sign in the text is not read as a format directive.
    GtkWidget* dialog = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_INFO, GTK_BUTTONS_OK,
                                               "%s", text.c_str());
    gtk_window_set_title(GTK_WINDOW(dialog), titel.c_str());
    gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);
    gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER);
    gtk_window_present(GTK_WINDOW(dialog));
    gtk_dialog_run(GTK_DIALOG(dialog));
    // The dialog's own loop has ended by now; the events still pending are worked off so that it
    // really leaves the screen.
    gtk_widget_destroy(dialog);
    while (gtk_events_pending()) gtk_main_iteration();
  } catch (...) {
  }
}

}  // namespace fieldreel::shell
