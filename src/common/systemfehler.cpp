/*
 * Maps errno values behind an error_code to short German reasons. Both standard categories are
 * accepted because the case labels are errno constants; a code of any other category goes straight
 * to the numbered text.
 */
#include "common/systemfehler.hpp"

#include <cerrno>

namespace fieldreel {

std::string fehler_grund(const std::error_code& fehler) {
  if (fehler.category() == std::generic_category() || fehler.category() == std::system_category()) {
    switch (fehler.value()) {
      case EACCES:
      case EPERM:
        return "keine Berechtigung";
      case EROFS:
        return "der Datenträger ist schreibgeschützt";
      case EBUSY:
      case ETXTBSY:
        return "die Datei wird gerade verwendet";
      case ENOSPC:
      case EDQUOT:
        return "der Datenträger ist voll";
      case ENOENT:
        return "nicht gefunden";
      default:
        break;
    }
  }
  return "Systemfehler " + std::to_string(fehler.value());
}

}  // namespace fieldreel
