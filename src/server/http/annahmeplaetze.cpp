/*
 * Counts the places taken and parks surplus threads on one condition variable, which beenden()
 * shares while it waits for the last place to come back.
 */
#include "server/http/annahmeplaetze.hpp"

namespace fieldreel::http {

Annahmeplaetze::Ergebnis Annahmeplaetze::nehmen() {
  std::unique_lock<std::mutex> sperre(lock_);
  if (!beendet_ && belegt_ >= plaetze_) {
    ++wartende_;
    const bool frei = frei_.wait_for(sperre, leerlauf_, [this] { return beendet_ || belegt_ < plaetze_; });
    --wartende_;
    if (!frei) return Ergebnis::leerlauf;
  }
  if (beendet_) return Ergebnis::ende;
  ++belegt_;
  return Ergebnis::platz;
}

void Annahmeplaetze::freigeben() {
  std::unique_lock<std::mutex> sperre(lock_);
  --belegt_;
  const bool endet = beendet_;
  // With two places, giving back one leaves belegt_ at 1 and wakes nobody; the next caller of
  // nehmen() takes the free place without waiting.
  const bool wecken = belegt_ == 0 && wartende_ > 0;
  sperre.unlock();
  if (endet) {
    // beenden() waits on the same variable as the threads in nehmen(), so waking a single one
    // could miss it.
    frei_.notify_all();
  } else if (wecken) {
    frei_.notify_one();
  }
}

void Annahmeplaetze::beenden(const std::function<void()>& wecken, const std::function<void()>& danach) {
  std::unique_lock<std::mutex> sperre(lock_);
  beendet_ = true;
  // Runs with the lock held, as danach does, so neither callback may call into this object.
  wecken();
  frei_.notify_all();
  frei_.wait(sperre, [this] { return belegt_ == 0; });
  danach();
}

std::size_t Annahmeplaetze::wartende() const {
  std::lock_guard<std::mutex> sperre(lock_);
  return wartende_;
}

}  // namespace fieldreel::http
