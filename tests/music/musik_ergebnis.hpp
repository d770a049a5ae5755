#pragma once
// The match recording that music renders are tested on, and the checks of the
// finished video that every such render must pass, whether the test calls the
// renderer itself or goes through the server: cuts on the beat, clicks at the
// cuts, the music ducked under each whistle and full at the goal, the true
// peak, the tags and the companion file. The checks read the video only (its
// drawn frame numbers and its sound), never the plan, so the program's own
// numbers cannot vouch for themselves.

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace fieldreel::musik::test {

inline constexpr double SPIEL_FPS = 25.0;
inline constexpr double SPIEL_DAUER_S = 21.0;

// Whistles of the recording, source seconds: one in the chance's scene after
// the chance's own window, one in the goal's scene well before the goal. The
// board counts the goal 2 s before its clip ends.
struct Pfiff {
  double von_s;
  double bis_s;
  int hz;
};
inline constexpr std::array<Pfiff, 2> PFIFFE{{{7.4, 8.0, 3200}, {13.0, 13.6, 3600}}};
inline constexpr double TOR_S = 18.0;
inline constexpr double FREI_S = 15.5;  // far from every window

// SPIEL_DAUER_S of gray at SPIEL_FPS, breite × hoehe, with its frame number
// drawn as text and, for the checks, as a row of bit boxes along the bottom;
// a quiet 250-Hz hum and the whistles. Fails the test when ffmpeg fails.
void spiel_aufnahme_machen(const std::filesystem::path& ziel, int breite, int hoehe);

// The chance and goal markers of the recording, in the interface's form.
nlohmann::json spiel_marker();

// The recording's frame number shown in each frame of a video, read from the
// bit boxes (a failed test and an empty list when the video cannot be read).
std::vector<std::int64_t> bildnummern(const std::filesystem::path& video);

// The output frames where the shown number does not go on by one: the cuts.
std::vector<std::int64_t> schnitte(const std::vector<std::int64_t>& nummern);

// Every cut (output frames at SPIEL_FPS) on a beat of the grid track
// (musik_medien.hpp) in the decoded sound `x`, and a click heard at each cut
// for which `ohne_klick(output seconds)` is false (a whistle ducks the music
// and may hide it): reported to the running test. Gives the output time of the
// click grid, in [0, RASTER_BEAT_S).
double pruefe_schnitte_im_takt(const std::vector<float>& x, const std::vector<std::int64_t>& schnitte,
                               const std::function<bool(double)>& ohne_klick);

// What the checks found, for a test's further checks.
struct MusikBefund {
  std::vector<std::int64_t> nummern;  // per output frame
  std::vector<std::int64_t> schnitte; // output frames
  double klick_phase_s = 0;           // output time of the click grid, in [0, RASTER_BEAT_S)
  double tor_s = 0;                   // output time of the goal's frame
};

// Every check of a finished video with the grid track (musik_medien.hpp),
// ducking "stark", on the recording above: reported to the running test.
// treffer: the plan's counts as the program shows them; track_id and the
// credit's text and note: the request's.
MusikBefund pruefe_musik_video(const std::filesystem::path& video, const nlohmann::json& treffer,
                               const std::string& track_id, const std::string& comment);

}  // namespace fieldreel::musik::test
