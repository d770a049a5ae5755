/*
 * Runs one child program to its end and reports its output and outcome. The work is split over up
 * to three threads: a waiter forks and reaps, a feeder writes standard input if there is any, and
 * the calling thread watches the output. They share `auftrag`, `lauf` and `zufuhr` by reference,
 * so both threads are joined before the results are merged and these objects go away. Exceptions
 * kept by the watcher or the feeder are rethrown only after the joins.
 */
#include "platform/prozess.hpp"

#include <cerrno>
#include <exception>
#include <functional>
#include <system_error>
#include <thread>
#include <utility>

#include <signal.h>
#include <sys/eventfd.h>

#include "common/faden.hpp"
#include "common/protokoll.hpp"
#include "common/text.hpp"
#include "platform/prozess_eingabe.hpp"
#include "platform/prozess_fd.hpp"
#include "platform/prozess_kind.hpp"
#include "platform/prozess_leitungen.hpp"
#include "platform/prozess_register.hpp"
#include "platform/prozess_ueberwachung.hpp"
#include "platform/prozess_warten.hpp"

namespace fieldreel::platform {
namespace {

using prozess_intern::Beobachtung;
using prozess_intern::datei_ganz_lesen;
using prozess_intern::Fd;
using prozess_intern::KindVorlage;
using prozess_intern::Lauf;
using prozess_intern::Leitungen;
using prozess_intern::leitungen_anlegen;
using prozess_intern::programm_aufloesen;
using prozess_intern::register_;
using prozess_intern::ueberwachen;
using prozess_intern::warten;
using prozess_intern::Zufuhr;
using prozess_intern::zufuehren;

// The child's start plan from the request and its descriptors. It points into
// `auftrag` and `ordner`, which must outlive the fork.
KindVorlage vorlage_fuer(const ProzessAuftrag& auftrag, std::string programm, const std::string& ordner,
                         const Leitungen& leitungen) {
  KindVorlage vorlage;
  vorlage.programm = std::move(programm);
  // Only pointers are stored, no copies of the strings. The const_cast is there because the argv
  // form takes char*.
  for (const auto& arg : auftrag.argumente) vorlage.argv.push_back(const_cast<char*>(arg.c_str()));
  vorlage.argv.push_back(nullptr);
  vorlage.arbeitsordner = ordner.empty() ? nullptr : ordner.c_str();
  vorlage.fd_ein = leitungen.kind_ein.get();
  vorlage.fd_aus = leitungen.kind_aus.get();
  vorlage.fd_fehler = leitungen.kind_fehler.get();
  vorlage.niedrig = auftrag.prioritaet == Prioritaet::niedrig;
  return vorlage;
}

// Completes the result once the waiter and the feeder have ended: the error
// output from its file, the feeder's outcome, and how the run ended. A kill of
// ours names the end (cancel, time limit), except after a throwing line
// callback, where the waiter's reaped end stands: that result is never seen,
// the exception is passed on instead.
void zusammenfuehren(ProzessErgebnis& ergebnis, const Lauf& lauf, const Zufuhr& zufuhr,
                     const Beobachtung& beobachtung, const Fd& fehler_datei) {
  if (fehler_datei.offen()) ergebnis.fehlerausgabe = datei_ganz_lesen(fehler_datei.get());
  ergebnis.stdin_vorzeitig = zufuhr.vorzeitig;
  ergebnis.schreibfehler = zufuhr.schreibfehler;
  // A failed start wins over a kill of ours: without a running program there is no other end to
  // report.
  if (lauf.ende == ProzessEnde::nicht_gestartet) {
    ergebnis.ende = ProzessEnde::nicht_gestartet;
    ergebnis.startfehler = lauf.startfehler;
    ergebnis.exit_code = -1;
  } else {
    // After a time limit, `ende` says zeitlimit while `exit_code` still carries the waiter's
    // value, 9 if SIGKILL ended the child.
    const bool zaehlt_unser_grund = beobachtung.getoetet_wegen && !beobachtung.zeilen_ausnahme;
    ergebnis.ende = zaehlt_unser_grund ? *beobachtung.getoetet_wegen : lauf.ende;
    ergebnis.exit_code = lauf.exit_code;
  }
}

}  // namespace

std::string ProzessErgebnis::fehler_ende(std::size_t zeichen) const {
  return std::string(letzte_bytes_utf8(fehlerausgabe, zeichen));
}

// Joins the arguments with blanks for reading: {"ls", "a b", ""} becomes ls "a b" "". An empty
// argument needs the quotes to stay visible.
std::string befehl_text(const std::vector<std::string>& argumente) {
  std::string text;
  for (const auto& arg : argumente) {
    if (!text.empty()) text += ' ';
    bool quoten = arg.empty() || arg.find_first_of(" \t\"'\\") != std::string::npos;
    if (!quoten) {
      text += arg;
      continue;
    }
    text += '"';
    for (char z : arg) {
      if (z == '"' || z == '\\') text += '\\';
      text += z;
    }
    text += '"';
  }
  return text;
}



ProzessErgebnis prozess_ausfuehren(const ProzessAuftrag& auftrag) {
  ProzessErgebnis ergebnis;
  if (auftrag.argumente.empty()) {
    ergebnis.startfehler = "Kein Programm angegeben";
    return ergebnis;
  }
  std::string programm = programm_aufloesen(auftrag.argumente[0]);
  if (programm.empty()) {
    ergebnis.startfehler = auftrag.argumente[0] + ": nicht gefunden";
    return ergebnis;
  }
  // Only an early exit. Shut-down can still begin after this test, and then the waiter's eintragen
  // refuses the child.
  if (register_().ist_beendet()) {
    ergebnis.startfehler = "Programm wird beendet";
    return ergebnis;
  }
  protokoll("Prozess: " + befehl_text(auftrag.argumente));

  Lauf lauf;
  Leitungen leitungen;
  try {
    // The counter starts at 0, so poll finds it readable only after the waiter has written to it.
    int ereignis = ::eventfd(0, EFD_CLOEXEC);
    if (ereignis < 0) throw std::system_error(errno, std::generic_category(), "eventfd");
    lauf.fertig = Fd(ereignis);
    leitungen = leitungen_anlegen(auftrag);
  } catch (const std::exception& e) {
    ergebnis.startfehler = e.what();
    return ergebnis;
  }

  // Needs a name of its own: `vorlage` keeps a pointer into this string until the fork in the
  // waiter thread.
  const std::string ordner = auftrag.arbeitsordner.string();
  KindVorlage vorlage = vorlage_fuer(auftrag, std::move(programm), ordner, leitungen);
  std::thread waechter;
  try {
    // The child's ends move to the waiter, which closes them after the fork. If a copy of a write
    // end stayed open here, the output pipes would never reach their end and the watcher would not
    // return.
    waechter = faden_starten(warten, std::ref(lauf), std::move(vorlage), std::move(leitungen.kind_ein),
                           std::move(leitungen.kind_aus), std::move(leitungen.kind_fehler));
  } catch (const std::exception& e) {
    ergebnis.startfehler = e.what();
    return ergebnis;
  }
  Zufuhr zufuhr;
  std::thread zufuehrer;
  if (leitungen.ein_schreiben.offen()) {
    try {
      zufuehrer = faden_starten(zufuehren, std::cref(auftrag), std::move(leitungen.ein_schreiben), std::ref(zufuhr));
    } catch (const std::exception& e) {
      // The child then sees the end of its input at once.
      zufuhr.schreibfehler = e.what();
    }
  }

  const Beobachtung beobachtung =
      ueberwachen(auftrag, lauf, std::move(leitungen.aus_lesen), std::move(leitungen.fehler_lesen), ergebnis);
  // Needed even though the watcher normally sees `fertig` first: it may also stop early on a poll
  // failure, and `lauf` may be read only once the waiter is done.
  waechter.join();
  if (zufuehrer.joinable()) zufuehrer.join();
  zusammenfuehren(ergebnis, lauf, zufuhr, beobachtung, leitungen.fehler_datei);
  // If both callbacks failed, the line or block exception is the one passed on.
  if (beobachtung.zeilen_ausnahme) std::rethrow_exception(beobachtung.zeilen_ausnahme);
  if (zufuhr.ausnahme) std::rethrow_exception(zufuhr.ausnahme);
  return ergebnis;
}

bool prozess_lebt(pid_t pid) {
  // kill gives 0 and negative ids a group meaning, so they must not reach it.
  if (pid <= 0) return false;
  // Signal 0 only tests for existence. EPERM means the process exists but belongs to someone we
  // may not signal; an unreaped zombie also counts as alive.
  return ::kill(pid, 0) == 0 || errno == EPERM;
}

}  // namespace fieldreel::platform
