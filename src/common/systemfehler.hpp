#pragma once
// The German reason for a failed file operation. The system's own text
// ("Operation not permitted") is English and means nothing to a coach: answers
// carry only this reason; the system's text belongs in the log. Pure; thread-safe.

#include <string>
#include <system_error>

namespace fieldreel {

// "keine Berechtigung" (EACCES, EPERM), "der Datenträger ist schreibgeschützt"
// (EROFS), "die Datei wird gerade verwendet" (EBUSY, ETXTBSY), "der Datenträger
// ist voll" (ENOSPC, EDQUOT), "nicht gefunden" (ENOENT); any other value
// "Systemfehler <number>", so that the answer still matches its log line.
std::string fehler_grund(const std::error_code& fehler);

}  // namespace fieldreel
