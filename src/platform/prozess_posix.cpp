#include "platform/prozess.hpp"

#include <algorithm>
#include <cerrno>
#include <exception>
#include <memory>
#include <system_error>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>

#include "common/protokoll.hpp"
#include "platform/prozess_eingabe.hpp"
#include "platform/prozess_fd.hpp"
#include "platform/prozess_kind.hpp"
#include "platform/prozess_register.hpp"
#include "platform/prozess_warten.hpp"

namespace fieldreel {
namespace {

using prozess_intern::anonyme_datei;
using prozess_intern::datei_ganz_lesen;
using prozess_intern::Fd;
using prozess_intern::KindVorlage;
using prozess_intern::Lauf;
using prozess_intern::lesen_in;
using prozess_intern::null_geraet;
using prozess_intern::programm_aufloesen;
using prozess_intern::register_;
using prozess_intern::Rohr;
using prozess_intern::rohr_anlegen;
using prozess_intern::warten;
using prozess_intern::Zufuhr;
using prozess_intern::zufuehren;

constexpr int ABBRUCH_TAKT_MS = 200;

}  // namespace

std::string ProzessErgebnis::fehler_ende(std::size_t zeichen) const {
  if (fehlerausgabe.size() <= zeichen) return fehlerausgabe;
  std::size_t anfang = fehlerausgabe.size() - zeichen;
  while (anfang < fehlerausgabe.size() && (static_cast<unsigned char>(fehlerausgabe[anfang]) & 0xC0) == 0x80)
    ++anfang;
  return fehlerausgabe.substr(anfang);
}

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
  if (register_().ist_beendet()) {
    ergebnis.startfehler = "Programm wird beendet";
    return ergebnis;
  }
  protokoll("Prozess: " + befehl_text(auftrag.argumente));

  Lauf lauf;
  Fd aus_lesen, fehler_lesen, fehler_datei, ein_schreiben;
  Fd kind_ein, kind_aus, kind_fehler;
  try {
    int ereignis = ::eventfd(0, EFD_CLOEXEC);
    if (ereignis < 0) throw std::system_error(errno, std::generic_category(), "eventfd");
    lauf.fertig = Fd(ereignis);

    bool hat_eingabe = auftrag.eingabe_bytes.has_value() || static_cast<bool>(auftrag.eingabe_quelle);
    if (hat_eingabe) {
      Rohr r = rohr_anlegen();
      kind_ein = std::move(r.lesen);
      ein_schreiben = std::move(r.schreiben);
    } else {
      kind_ein = null_geraet(O_RDONLY);
    }
    if (auftrag.stdout_ziel == Ausgabe::auffangen || auftrag.stdout_ziel == Ausgabe::zeilen) {
      Rohr r = rohr_anlegen();
      aus_lesen = std::move(r.lesen);
      kind_aus = std::move(r.schreiben);
    } else {
      kind_aus = null_geraet(O_WRONLY);
    }
    if (auftrag.stderr_ziel == Ausgabe::auffangen) {
      Rohr r = rohr_anlegen();
      fehler_lesen = std::move(r.lesen);
      kind_fehler = std::move(r.schreiben);
    } else if (auftrag.stderr_ziel == Ausgabe::temp_datei) {
      fehler_datei = anonyme_datei();
      kind_fehler = Fd(::fcntl(fehler_datei.get(), F_DUPFD_CLOEXEC, 3));
      if (!kind_fehler.offen()) throw std::system_error(errno, std::generic_category(), "dup");
    } else {
      kind_fehler = null_geraet(O_WRONLY);
    }
  } catch (const std::exception& e) {
    ergebnis.startfehler = e.what();
    return ergebnis;
  }

  KindVorlage vorlage;
  vorlage.programm = programm;
  for (const auto& arg : auftrag.argumente) vorlage.argv.push_back(const_cast<char*>(arg.c_str()));
  vorlage.argv.push_back(nullptr);
  std::string ordner = auftrag.arbeitsordner.string();
  vorlage.arbeitsordner = ordner.empty() ? nullptr : ordner.c_str();
  vorlage.fd_ein = kind_ein.get();
  vorlage.fd_aus = kind_aus.get();
  vorlage.fd_fehler = kind_fehler.get();
  vorlage.niedrig = auftrag.prioritaet == Prioritaet::niedrig;

  std::thread waechter;
  try {
    waechter = std::thread(warten, std::ref(lauf), std::move(vorlage), std::move(kind_ein), std::move(kind_aus),
                           std::move(kind_fehler));
  } catch (const std::exception& e) {
    ergebnis.startfehler = e.what();
    return ergebnis;
  }
  Zufuhr zufuhr;
  std::thread zufuehrer;
  if (ein_schreiben.offen()) {
    try {
      zufuehrer = std::thread(zufuehren, std::cref(auftrag), std::move(ein_schreiben), std::ref(zufuhr));
    } catch (const std::exception& e) {
      // The child then sees the end of its input at once.
      zufuhr.schreibfehler = e.what();
    }
  }

  // The calling thread drains standard output and error at once, so neither can
  // fill up and stall the child, and watches the time limit and the cancel request.
  const auto start = std::chrono::steady_clock::now();
  bool ist_fertig = false;
  bool getoetet = false;
  std::string zeilen_puffer;
  std::exception_ptr zeilen_ausnahme;
  auto toeten = [&](ProzessEnde grund) {
    if (getoetet) return;
    getoetet = true;
    ergebnis.ende = grund;
    lauf.kind->toeten();
  };
  auto zeilen_abgeben = [&](bool am_ende) {
    std::size_t anfang = 0;
    while (true) {
      auto ende = zeilen_puffer.find('\n', anfang);
      if (ende == std::string::npos) break;
      std::string_view zeile(zeilen_puffer.data() + anfang, ende - anfang);
      if (!zeile.empty() && zeile.back() == '\r') zeile.remove_suffix(1);
      if (!zeilen_ausnahme && auftrag.bei_zeile) {
        try {
          auftrag.bei_zeile(zeile);
        } catch (...) {
          zeilen_ausnahme = std::current_exception();
          toeten(ProzessEnde::signal);
        }
      }
      anfang = ende + 1;
    }
    zeilen_puffer.erase(0, anfang);
    if (am_ende && !zeilen_puffer.empty() && !zeilen_ausnahme && auftrag.bei_zeile) {
      try {
        auftrag.bei_zeile(zeilen_puffer);
      } catch (...) {
        zeilen_ausnahme = std::current_exception();
      }
      zeilen_puffer.clear();
    }
  };

  while (aus_lesen.offen() || fehler_lesen.offen() || !ist_fertig) {
    pollfd fds[3];
    int anzahl = 0;
    int platz_aus = -1, platz_fehler = -1, platz_fertig = -1;
    if (aus_lesen.offen()) {
      platz_aus = anzahl;
      fds[anzahl++] = pollfd{aus_lesen.get(), POLLIN, 0};
    }
    if (fehler_lesen.offen()) {
      platz_fehler = anzahl;
      fds[anzahl++] = pollfd{fehler_lesen.get(), POLLIN, 0};
    }
    if (!ist_fertig) {
      platz_fertig = anzahl;
      fds[anzahl++] = pollfd{lauf.fertig.get(), POLLIN, 0};
    }
    int warte_ms = -1;
    if (!getoetet) {
      if (auftrag.abbruch) warte_ms = ABBRUCH_TAKT_MS;
      if (auftrag.zeitlimit) {
        auto vergangen = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
        auto rest = std::max<long long>(0, (*auftrag.zeitlimit - vergangen).count());
        warte_ms = warte_ms < 0 ? static_cast<int>(std::min<long long>(rest, 1 << 30))
                                : std::min(warte_ms, static_cast<int>(rest));
      }
    }
    int bereit = ::poll(fds, static_cast<nfds_t>(anzahl), warte_ms);
    if (bereit < 0 && errno != EINTR) break;
    if (bereit > 0) {
      if (platz_aus >= 0 && fds[platz_aus].revents) {
        if (auftrag.stdout_ziel == Ausgabe::zeilen) {
          bool weiter = lesen_in(aus_lesen.get(), zeilen_puffer);
          zeilen_abgeben(!weiter);
          if (!weiter) aus_lesen.schliessen();
        } else if (!lesen_in(aus_lesen.get(), ergebnis.ausgabe)) {
          aus_lesen.schliessen();
        }
      }
      if (platz_fehler >= 0 && fds[platz_fehler].revents && !lesen_in(fehler_lesen.get(), ergebnis.fehlerausgabe))
        fehler_lesen.schliessen();
      if (platz_fertig >= 0 && fds[platz_fertig].revents) ist_fertig = true;
    }
    if (!getoetet && auftrag.abbruch) {
      bool abbrechen = false;
      try {
        abbrechen = auftrag.abbruch();
      } catch (...) {
        abbrechen = true;
      }
      if (abbrechen) toeten(ProzessEnde::abgebrochen);
    }
    if (!getoetet && !ist_fertig && auftrag.zeitlimit &&
        std::chrono::steady_clock::now() - start >= *auftrag.zeitlimit)
      toeten(ProzessEnde::zeitlimit);
  }

  waechter.join();
  if (zufuehrer.joinable()) zufuehrer.join();
  if (fehler_datei.offen()) ergebnis.fehlerausgabe = datei_ganz_lesen(fehler_datei.get());

  ergebnis.stdin_vorzeitig = zufuhr.vorzeitig;
  ergebnis.schreibfehler = zufuhr.schreibfehler;
  if (lauf.ende == ProzessEnde::nicht_gestartet) {
    ergebnis.ende = ProzessEnde::nicht_gestartet;
    ergebnis.startfehler = lauf.startfehler;
    ergebnis.exit_code = -1;
  } else if (!getoetet || zeilen_ausnahme) {
    ergebnis.ende = lauf.ende;
    ergebnis.exit_code = lauf.exit_code;
  } else {
    ergebnis.exit_code = lauf.exit_code;
  }
  if (zeilen_ausnahme) std::rethrow_exception(zeilen_ausnahme);
  if (zufuhr.ausnahme) std::rethrow_exception(zufuhr.ausnahme);
  return ergebnis;
}

}  // namespace fieldreel
