#pragma once
// The two gain curves of the final mix, sampled `rate` times a second: the
// music curve (fades, ducking inside the event windows, the anchor kept free)
// and the match-sound curve (lowered under the music, full inside every
// window), and writing them as raw 32-bit float files. Pure apart from
// kurven_schreiben; thread-safe.

#include <filesystem>
#include <vector>

#include "music/ereignisse.hpp"
#include "music/mix_plan.hpp"
#include "music/mix_standard.hpp"

namespace fieldreel::musik {

// Linear gains, sample k for output time k / rate; ceil(V × rate) + 1 samples.
struct Kurven {
  std::vector<float> musik;
  std::vector<float> original;
};

// The number of samples of a video of `laenge_s` seconds (at least 1; a length
// that is no finite number or below 0 counts as 0).
std::size_t kurven_proben(double laenge_s, int rate);

// The length of a cosine ramp: the wanted length, or longer when the change in
// dB would exceed the steepest allowed slope.
double rampendauer(double gewuenscht_s, double aenderung_db, const MixEinstellungen& einstellungen);

// Both curves for the plan and the windows in output time. Throws
// szenen::SzenenFehler "kurven_zu_lang" for a video longer than two days.
Kurven kurven(const MixPlan& plan, const std::vector<Ereignis>& fenster, const MixEinstellungen& einstellungen);

// Writes each curve (little-endian float32, no header) to its path + ".teil"
// and renames it over the path, so a half-written curve is never read. Throws
// std::runtime_error with a German text when a file cannot be written.
void kurven_schreiben(const std::filesystem::path& musik_pfad, const std::filesystem::path& original_pfad,
                      const std::vector<float>& musik, const std::vector<float>& original);

}  // namespace fieldreel::musik
