#pragma once
// Programs that must outlive Fieldreel: the browser or file manager that
// xdg-open starts for the user.
//
// Unlike prozess_ausfuehren, such a child is not the program's child for long:
// it runs in its own session (setsid), gets no death signal, is never in the
// registry of live children (so alle_beenden at the end does not kill it), has
// standard input, output and error on /dev/null and every other descriptor
// closed. It is started through an intermediate process that exits at once and
// is reaped here, so no zombie stays behind; the started program is adopted by
// init. The call does not wait for the program.
//
// Thread-safe; never throws.

#include <optional>
#include <string>
#include <vector>

namespace fieldreel::platform {

// Starts argumente[0] (a path, or a bare name looked up on PATH) with the given
// arguments, never through a shell. Gives nothing when the program was
// executed, else the German reason it could not start.
std::optional<std::string> losgeloest_starten(const std::vector<std::string>& argumente);

}  // namespace fieldreel::platform
