#pragma once
// Start-up messages: the only failures the user is shown outside the page.

#include <exception>
#include <string>

namespace fieldreel::shell {

// Where a message goes: a modal dialog (packaged build with a display) or the
// console (development run, or no display to show a dialog on).
enum class Anzeige { dialog, konsole };

// Logs "Meldung: " + the first line of text, then either shows a modal GTK
// information dialog with the title, kept above other windows and presented to
// the user (Anzeige::dialog; GTK must be initialised, main thread only), or
// prints "Meldung: " + the whole text to the error output, which also reaches
// a terminal while the output is captured into the log (ausgeben in
// protokoll.hpp). Never throws; a
// dialog that cannot be shown is ignored.
void meldung_zeigen(const std::string& text, Anzeige anzeige, const std::string& titel = "Fieldreel");

// The message when the server cannot be created: a German sentence with the
// system's reason (for a file-system failure also the path it concerns), then
// the hint to restart. The failure's C++ type belongs in the log only.
std::string server_fehler_text(const std::exception& fehler);

}  // namespace fieldreel::shell
