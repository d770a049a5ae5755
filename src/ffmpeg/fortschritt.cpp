/*
 * Scales the progress of single steps into one rising percentage under a lock, and passes status
 * codes on with callback exceptions caught.
 */
#include "ffmpeg/fortschritt.hpp"

#include <algorithm>
#include <exception>

#include "common/protokoll.hpp"

namespace fieldreel::ffmpeg {

void Fortschritt::melden(double prozent) {
  if (!melden_) return;
  // Held during the callback as well, so the callback must not call back into this object: the
  // mutex is not recursive.
  std::lock_guard<std::mutex> halten(lock_);
  double wert = std::min(prozent, 100.0);
  if (hat_gemeldet_) wert = std::max(wert, letzter_);
  letzter_ = wert;
  hat_gemeldet_ = true;
  melden_(wert);
}

void Fortschritt::teil(double von, double bis, double anteil) {
  // Half of a step from 20 to 60 gives 40.
  melden(von + (bis - von) * std::clamp(anteil, 0.0, 1.0));
}

FortschrittsMeldung Fortschritt::bereich(double von, double bis) {
  // Captures this, so the meter must outlive the returned callback.
  return [this, von, bis](double anteil) { teil(von, bis, anteil); };
}

double Fortschritt::letzter_wert() {
  std::lock_guard<std::mutex> halten(lock_);
  return letzter_;
}

void status_melden(const StatusMeldung& on_status, const std::string& code, const nlohmann::json& werte) {
  if (!on_status) return;
  try {
    on_status(code, werte);
  } catch (const std::exception& fehler) {
    protokoll("on_status(" + code + ") gescheitert: " + fehler.what());
  } catch (...) {
    protokoll("on_status(" + code + ") gescheitert: unbekannter Fehler");
  }
}

}  // namespace fieldreel::ffmpeg
