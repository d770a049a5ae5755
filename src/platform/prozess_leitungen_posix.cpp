/*
 * Prepares the descriptors for one child run. Each standard stream gives the child one end, and
 * where the parent feeds or collects the stream, a matching end stays here. Streams that are
 * neither fed nor collected get the null device, so the child does not inherit the parent's own.
 */
#include "platform/prozess_leitungen.hpp"

#include <cerrno>
#include <system_error>
#include <utility>

#include <fcntl.h>

namespace fieldreel::platform::prozess_intern {

Leitungen leitungen_anlegen(const ProzessAuftrag& auftrag) {
  Leitungen l;
  // Engaged but empty `eingabe_bytes` still count as input and get a pipe.
  bool hat_eingabe = auftrag.eingabe_bytes.has_value() || static_cast<bool>(auftrag.eingabe_quelle);
  if (hat_eingabe) {
    Rohr r = rohr_anlegen();
    l.kind_ein = std::move(r.lesen);
    l.ein_schreiben = std::move(r.schreiben);
  } else {
    l.kind_ein = null_geraet(O_RDONLY);
  }
  if (auftrag.stdout_ziel == Ausgabe::auffangen || auftrag.stdout_ziel == Ausgabe::zeilen ||
      auftrag.stdout_ziel == Ausgabe::bloecke) {
    Rohr r = rohr_anlegen();
    l.aus_lesen = std::move(r.lesen);
    l.kind_aus = std::move(r.schreiben);
  } else {
    l.kind_aus = null_geraet(O_WRONLY);
  }
  if (auftrag.stderr_ziel == Ausgabe::auffangen) {
    Rohr r = rohr_anlegen();
    l.fehler_lesen = std::move(r.lesen);
    l.kind_fehler = std::move(r.schreiben);
  } else if (auftrag.stderr_ziel == Ausgabe::temp_datei) {
    // The copy made below gets number 3 or higher, clear of the standard stream numbers.
    l.fehler_datei = anonyme_datei();
    // A second descriptor of the same file: the waiter closes the child's one
    // after the fork, ours stays to read the file back.
    l.kind_fehler = Fd(::fcntl(l.fehler_datei.get(), F_DUPFD_CLOEXEC, 3));
    if (!l.kind_fehler.offen()) throw std::system_error(errno, std::generic_category(), "dup");
  } else {
    l.kind_fehler = null_geraet(O_WRONLY);
  }
  return l;
}

}  // namespace fieldreel::platform::prozess_intern
