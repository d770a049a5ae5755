#pragma once
// The native file and folder dialogs of the bridge (GtkFileChooserNative).

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "shell/bruecke.hpp"

typedef struct _GtkWindow GtkWindow;
typedef struct _GtkFileFilter GtkFileFilter;

namespace fieldreel::shell {

// The name of the one filter of the video dialogs.
inline constexpr const char* VIDEOFILTER_NAME = "Videos (*.mp4;*.mov;*.mkv;*.avi;*.webm)";

// What a dialog asks for and how its answer looks.
enum class Dialogart {
  videodatei,     // one video file: its path, or null
  videodateien,   // several video files: a list of paths, or null
  ordner,         // one folder: its path, or null
};

// A glob that matches the file ending in any letter case: GTK compares globs
// case-sensitively, and cameras write "SPIEL.MP4". "mp4" gives "*.[mM][pP]4".
std::string glob_jeder_schreibung(const std::string& endung);

// The video filter: VIDEOFILTER_NAME with a case-blind glob for each ending.
// Gives a new filter with a floating reference (the dialog takes it over).
GtkFileFilter* videofilter_anlegen();

// Shows the dialog, transient for `eltern` (may be null), and returns at once:
// no nested loop holds up the window. The dialog answers `antwort` when the
// user responds (null when cancelled or failed). Main thread only.
void dialog_zeigen(GtkWindow* eltern, Dialogart art, Antwort antwort);

// The answer of the save dialog: the chosen path, or none when cancelled.
using Speicherort = std::function<void(std::optional<std::filesystem::path> ziel)>;

// Shows the native save dialog titled "Speichern unter", transient for
// `eltern` (may be null), with `vorschlag` as the file name in the home
// folder; it asks before a chosen file is replaced. Returns at once; `fertig`
// runs on the main thread when the user responds. Main thread only.
void speicherort_waehlen(GtkWindow* eltern, const std::string& vorschlag, Speicherort fertig);

}  // namespace fieldreel::shell
