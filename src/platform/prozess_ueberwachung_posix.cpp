#include "platform/prozess_ueberwachung.hpp"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <string>
#include <string_view>
#include <utility>

#include <poll.h>

namespace fieldreel::platform::prozess_intern {
namespace {

constexpr int ABBRUCH_TAKT_MS = 200;

// The state of watching one run, on the calling thread.
class Ueberwachung {
 public:
  Ueberwachung(const ProzessAuftrag& auftrag, Lauf& lauf, Fd aus_lesen, Fd fehler_lesen, ProzessErgebnis& ergebnis)
      : auftrag_(auftrag),
        lauf_(lauf),
        aus_lesen_(std::move(aus_lesen)),
        fehler_lesen_(std::move(fehler_lesen)),
        ergebnis_(ergebnis) {}

  Beobachtung laufen() {
    while (aus_lesen_.offen() || fehler_lesen_.offen() || !ist_fertig_) {
      if (!einmal_warten()) break;
      abbruch_pruefen();
      zeitlimit_pruefen();
    }
    return std::move(beobachtung_);
  }

 private:
  bool ist_getoetet() const { return beobachtung_.getoetet_wegen.has_value(); }

  void toeten(ProzessEnde grund) {
    if (ist_getoetet()) return;
    beobachtung_.getoetet_wegen = grund;
    lauf_.kind->toeten();
  }

  void zeilen_abgeben(bool am_ende) {
    std::size_t anfang = 0;
    while (true) {
      auto ende = zeilen_puffer_.find('\n', anfang);
      if (ende == std::string::npos) break;
      std::string_view zeile(zeilen_puffer_.data() + anfang, ende - anfang);
      if (!zeile.empty() && zeile.back() == '\r') zeile.remove_suffix(1);
      if (!beobachtung_.zeilen_ausnahme && auftrag_.bei_zeile) {
        try {
          auftrag_.bei_zeile(zeile);
        } catch (...) {
          beobachtung_.zeilen_ausnahme = std::current_exception();
          // Only a mark: no ProzessEnde means "the line callback threw", and
          // none is needed, since the exception is passed on and the result
          // dropped (the merge puts the reaped end here anyway). What matters
          // is the kill, so the exception leaves only once the child is gone,
          // and the mark itself, which keeps the cancel and time-limit checks
          // from killing again.
          toeten(ProzessEnde::signal);
        }
      }
      anfang = ende + 1;
    }
    zeilen_puffer_.erase(0, anfang);
    if (am_ende && !zeilen_puffer_.empty() && !beobachtung_.zeilen_ausnahme && auftrag_.bei_zeile) {
      try {
        auftrag_.bei_zeile(zeilen_puffer_);
      } catch (...) {
        beobachtung_.zeilen_ausnahme = std::current_exception();
      }
      zeilen_puffer_.clear();
    }
  }

  // Hands what was read to bei_block and forgets it; after a throw the rest is
  // read and dropped while the killed child's pipe ends.
  void bloecke_abgeben() {
    if (!beobachtung_.zeilen_ausnahme && auftrag_.bei_block && !block_puffer_.empty()) {
      try {
        auftrag_.bei_block(block_puffer_);
      } catch (...) {
        beobachtung_.zeilen_ausnahme = std::current_exception();
        toeten(ProzessEnde::signal);
      }
    }
    block_puffer_.clear();
  }

  // How long poll may sleep: until the next cancel check or the time limit;
  // once the child is killed, until its pipes end.
  int warte_ms() const {
    int warte_ms = -1;
    if (ist_getoetet()) return warte_ms;
    if (auftrag_.abbruch) warte_ms = ABBRUCH_TAKT_MS;
    if (auftrag_.zeitlimit) {
      auto vergangen = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start_);
      auto rest = std::max<long long>(0, (*auftrag_.zeitlimit - vergangen).count());
      warte_ms = warte_ms < 0 ? static_cast<int>(std::min<long long>(rest, 1 << 30))
                              : std::min(warte_ms, static_cast<int>(rest));
    }
    return warte_ms;
  }

  void ausgabe_lesen() {
    if (auftrag_.stdout_ziel == Ausgabe::zeilen) {
      bool weiter = lesen_in(aus_lesen_.get(), zeilen_puffer_);
      zeilen_abgeben(!weiter);
      if (!weiter) aus_lesen_.schliessen();
    } else if (auftrag_.stdout_ziel == Ausgabe::bloecke) {
      bool weiter = lesen_in(aus_lesen_.get(), block_puffer_);
      bloecke_abgeben();
      if (!weiter) aus_lesen_.schliessen();
    } else if (!lesen_in(aus_lesen_.get(), ergebnis_.ausgabe)) {
      aus_lesen_.schliessen();
    }
  }

  // One poll on the open pipes and the waiter's signal, then reads what is
  // ready. False when poll failed for good.
  bool einmal_warten() {
    pollfd fds[3];
    int anzahl = 0;
    int platz_aus = -1, platz_fehler = -1, platz_fertig = -1;
    if (aus_lesen_.offen()) {
      platz_aus = anzahl;
      fds[anzahl++] = pollfd{aus_lesen_.get(), POLLIN, 0};
    }
    if (fehler_lesen_.offen()) {
      platz_fehler = anzahl;
      fds[anzahl++] = pollfd{fehler_lesen_.get(), POLLIN, 0};
    }
    if (!ist_fertig_) {
      platz_fertig = anzahl;
      fds[anzahl++] = pollfd{lauf_.fertig.get(), POLLIN, 0};
    }
    int bereit = ::poll(fds, static_cast<nfds_t>(anzahl), warte_ms());
    if (bereit < 0 && errno != EINTR) return false;
    if (bereit > 0) {
      if (platz_aus >= 0 && fds[platz_aus].revents) ausgabe_lesen();
      if (platz_fehler >= 0 && fds[platz_fehler].revents && !lesen_in(fehler_lesen_.get(), ergebnis_.fehlerausgabe))
        fehler_lesen_.schliessen();
      if (platz_fertig >= 0 && fds[platz_fertig].revents) ist_fertig_ = true;
    }
    return true;
  }

  void abbruch_pruefen() {
    if (ist_getoetet() || !auftrag_.abbruch) return;
    bool abbrechen = false;
    try {
      abbrechen = auftrag_.abbruch();
    } catch (...) {
      abbrechen = true;
    }
    if (abbrechen) toeten(ProzessEnde::abgebrochen);
  }

  void zeitlimit_pruefen() {
    if (!ist_getoetet() && !ist_fertig_ && auftrag_.zeitlimit &&
        std::chrono::steady_clock::now() - start_ >= *auftrag_.zeitlimit)
      toeten(ProzessEnde::zeitlimit);
  }

  const ProzessAuftrag& auftrag_;
  Lauf& lauf_;
  Fd aus_lesen_;
  Fd fehler_lesen_;
  ProzessErgebnis& ergebnis_;
  const std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
  bool ist_fertig_ = false;  // the waiter has reaped the child
  std::string zeilen_puffer_;  // standard output after the last complete line
  std::string block_puffer_;   // standard output read but not yet handed to bei_block
  Beobachtung beobachtung_;
};

}  // namespace

Beobachtung ueberwachen(const ProzessAuftrag& auftrag, Lauf& lauf, Fd aus_lesen, Fd fehler_lesen,
                        ProzessErgebnis& ergebnis) {
  return Ueberwachung(auftrag, lauf, std::move(aus_lesen), std::move(fehler_lesen), ergebnis).laufen();
}

}  // namespace fieldreel::platform::prozess_intern
