#pragma once
// Downloads started by the page: they are saved into the user's download folder
// under a name that does not overwrite an existing file.

#include <filesystem>
#include <string>

typedef struct _WebKitWebContext WebKitWebContext;

namespace fieldreel::shell {

// The user's download folder (XDG "DOWNLOAD", else ~/Downloads), created when missing.
// Throws std::filesystem::filesystem_error when it cannot be created.
std::filesystem::path download_ordner();

// A path in `ordner` for the suggested name that names no existing file: only the
// last path component of the suggestion is kept ("download" when nothing usable
// remains); "name.ext" becomes "name (1).ext", "name (2).ext", ... while taken.
// Does not create the file.
std::filesystem::path eindeutiger_zielpfad(const std::filesystem::path& ordner, const std::string& vorschlag);

// Connects the context's download signal: every download goes into download_ordner()
// and is logged ("Download: <path>", then "Download fertig: <path>" or
// "Download FEHLGESCHLAGEN: <path>: <reason>"). Main thread only.
void downloads_annehmen(WebKitWebContext* kontext);

}  // namespace fieldreel::shell
