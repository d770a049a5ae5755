#pragma once
// The process locale. Numbers and dates that the program writes into command
// lines, JSON, filter graphs and HTTP headers must not follow the user's
// language: under de_DE, printf("%.6f") would write "5,005000" and strtod("29.97")
// would read 29. Texts of the window toolkit may still follow it.
//
// Not thread-safe: setlocale changes the whole process. Call before any other
// thread starts.

namespace fieldreel::shell {

// Takes the user's locale for everything except LC_NUMERIC and LC_TIME, which
// stay "C", in the C library and as the C++ global locale. An environment naming
// a locale that is not installed leaves everything at "C".
void gebietsschema_festlegen();

// Initialises GTK without letting it change the locale on its own, then sets the
// locale as gebietsschema_festlegen does. Names the program first as the desktop
// entry does (desktop_kennung.hpp: program name, WM_CLASS, window icon). Returns false when no display could be
// opened (GTK is then unusable; the locale is set all the same).
bool fenster_werkzeug_starten();

}  // namespace fieldreel::shell
