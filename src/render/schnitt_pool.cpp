#include "render/schnitt_pool.hpp"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <thread>

#include "common/faden.hpp"

namespace fieldreel::render {

namespace {

// What the threads of one pool share.
class PoolLage {
 public:
  PoolLage(const std::vector<Schnitt>& schnitte, const ffmpeg::FortschrittsMeldung& fortschritt,
           const platform::Abbruch& abbruch)
      : schnitte_(schnitte), fortschritt_(fortschritt), abbruch_(abbruch), anteile_(schnitte.size(), 0.0) {
    for (const Schnitt& schnitt : schnitte) gesamt_bilder_ += gewicht(schnitt);
  }

  // The body of each thread: takes the next cut until none is left or the pool stops.
  void arbeiten() noexcept {
    for (;;) {
      std::size_t i = 0;
      {
        std::lock_guard<std::mutex> halten(lock_);
        if (fehler_ || naechster_ >= schnitte_.size()) return;
        i = naechster_++;
      }
      try {
        ffmpeg::FfmpegAuftrag lauf = schnitte_[i].lauf;
        lauf.bei_fortschritt = [this, i](double anteil) { melden(i, anteil); };
        lauf.abbruch = [this] { return angehalten(); };
        ffmpeg::run_ffmpeg(lauf);
        melden(i, 1.0);
      } catch (...) {
        scheitern(std::current_exception());
      }
    }
  }

  // Records the first failure and stops the pool: the running cuts see it at
  // their next cancel check and are killed.
  void scheitern(std::exception_ptr fehler) noexcept {
    std::lock_guard<std::mutex> halten(lock_);
    if (!fehler_) fehler_ = std::move(fehler);
    halt_.store(true);
  }

  std::exception_ptr fehler() {
    std::lock_guard<std::mutex> halten(lock_);
    return fehler_;
  }

 private:
  // The cut's cancel request: the pool stopped, or the caller asks to cancel.
  bool angehalten() const { return halt_.load() || (abbruch_ && abbruch_()); }

  // A cut's share, kept from falling (a share once reached stays), and the
  // whole pool's share reported under the lock, so reports never cross.
  void melden(std::size_t i, double anteil) {
    std::lock_guard<std::mutex> halten(lock_);
    const double neu = std::clamp(anteil, anteile_[i], 1.0);
    fertige_bilder_ += (neu - anteile_[i]) * gewicht(schnitte_[i]);
    anteile_[i] = neu;
    if (fortschritt_) fortschritt_(std::min(fertige_bilder_ / gesamt_bilder_, 1.0));
  }

  static double gewicht(const Schnitt& schnitt) { return static_cast<double>(std::max<std::int64_t>(schnitt.n_bilder, 1)); }

  const std::vector<Schnitt>& schnitte_;
  const ffmpeg::FortschrittsMeldung& fortschritt_;
  const platform::Abbruch& abbruch_;
  std::atomic<bool> halt_{false};
  double gesamt_bilder_ = 0.0;
  std::mutex lock_;  // guards naechster_, fehler_, anteile_, fertige_bilder_ and serialises fortschritt_
  std::size_t naechster_ = 0;
  std::exception_ptr fehler_;
  std::vector<double> anteile_;
  double fertige_bilder_ = 0.0;
};

}  // namespace

SchnittPlan schnitt_plan(unsigned kerne, int einstellung) {
  const int nutzbar = static_cast<int>(std::max(kerne, 1U));
  const int maschine = std::clamp(nutzbar / 2, 1, SCHNITTE_HOECHSTENS);
  return SchnittPlan{.gleichzeitig = einstellung > 0 ? einstellung : maschine,
                     .threads_je_schnitt = std::max(1, nutzbar / maschine)};
}

void schnitte_ausfuehren(const std::vector<Schnitt>& schnitte, int gleichzeitig,
                         const ffmpeg::FortschrittsMeldung& fortschritt, const platform::Abbruch& abbruch) {
  PoolLage lage(schnitte, fortschritt, abbruch);
  const std::size_t anzahl = std::min(static_cast<std::size_t>(std::max(gleichzeitig, 1)), schnitte.size());
  std::vector<std::thread> faeden;
  faeden.reserve(anzahl);
  try {
    for (std::size_t i = 0; i < anzahl; ++i) faeden.push_back(faden_starten([&lage] { lage.arbeiten(); }));
  } catch (...) {
    // Without all threads the cuts would still finish, but a machine that
    // cannot start a thread is not one to go on with: stop, and say why.
    lage.scheitern(std::current_exception());
  }
  for (std::thread& faden : faeden) faden.join();
  if (const std::exception_ptr fehler = lage.fehler()) std::rethrow_exception(fehler);
}

}  // namespace fieldreel::render
