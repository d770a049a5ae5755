#pragma once
// The callbacks every render path reports through: the progress meter, which
// never lets a percentage run backwards, and the status callback, whose failures
// never stop a render.

#include <functional>
#include <mutex>
#include <string>

#include <nlohmann/json.hpp>

#include "ffmpeg/ffmpeg_lauf.hpp"

namespace fieldreel::ffmpeg {

// Receives a percentage from 0 to 100.
using ProzentMeldung = std::function<void(double prozent)>;
// Receives a status code and, for some codes, an object of values (else null).
using StatusMeldung = std::function<void(const std::string& code, const nlohmann::json& werte)>;

// Wraps a percentage callback: every value is clamped to at most 100 and never
// falls below the last value reported. Without a callback nothing is reported.
// Thread-safe (one lock guards the last value and the call).
class Fortschritt {
 public:
  explicit Fortschritt(ProzentMeldung melden) : melden_(std::move(melden)) {}

  void melden(double prozent);
  // A fraction 0..1 (clamped) of the step from `von` to `bis` percent.
  void teil(double von, double bis, double anteil);
  // A progress callback for one run that covers the step from `von` to `bis`.
  FortschrittsMeldung bereich(double von, double bis);
  double letzter_wert();

 private:
  ProzentMeldung melden_;
  std::mutex lock_;  // guards letzter_ and serialises calls of melden_
  double letzter_ = 0.0;
  bool hat_gemeldet_ = false;
};

// Calls on_status with the code (and values); a failure inside the callback is
// logged as "on_status({code}) gescheitert: {error}" and swallowed.
void status_melden(const StatusMeldung& on_status, const std::string& code,
                   const nlohmann::json& werte = nullptr);

}  // namespace fieldreel::ffmpeg
