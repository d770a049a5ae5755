#pragma once
// "Speichern unter…" of a finished highlight video: a copy of a file in the
// highlights folder to a place the coach chose in the native save dialog.
//
// Nothing here follows a name out of the highlights folder: of the name the
// page sends only the last component is kept, and the source is opened
// without following a link. The copy never replaces the source and never
// leaves a half-written file under the chosen name. Any thread.

#include <filesystem>
#include <stdexcept>
#include <string>

namespace fieldreel::shell {

// A copy that cannot be made; what() is a German sentence for the coach.
class KopieFehler : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The place a finished video the page names lies: "Highlights/Export/<name>"
// gives the Export folder inside `highlights_ordner`, every other name the
// folder itself, joined with the last component only ("Highlights/../../x.mp4"
// gives <highlights_ordner>/x.mp4). Empty when no usable component is left.
std::filesystem::path highlight_pfad(const std::filesystem::path& highlights_ordner, const std::string& name);

// The same place as the page addresses it below the server root
// ("Highlights/x.mp4", "Highlights/Export/x.mp4"); empty when no usable
// component is left.
std::string highlight_adresse(const std::string& name);

// Checks that `quelle` is there as a regular file, not a link. Throws KopieFehler.
void highlight_pruefen(const std::filesystem::path& quelle);

// Copies `quelle` to `ziel`: the source is opened without following a link;
// the bytes go to a new temporary file beside `ziel` (created exclusively),
// are synced, and the temporary file is renamed onto `ziel`, so that `ziel`
// holds either what it held before or the whole copy. Refused when `ziel` is
// a folder or the source itself (by name, link or hard link). Throws
// KopieFehler; the temporary file is removed on every failure and the cause
// goes to the log. Blocks for the whole copy: call it off the main thread.
void highlight_kopieren(const std::filesystem::path& quelle, const std::filesystem::path& ziel);

}  // namespace fieldreel::shell
