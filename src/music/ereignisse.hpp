#pragma once
// Audio events of a highlight render: windows around the coach's key moments,
// level peaks of the crowd and referee whistles, found in source time from the
// scenes object and the sound around each section.
//
// Everything here is pure apart from reading sound through ffmpeg (the short
// call of ffmpeg/ffmpeg_lauf.hpp, 120 s limit) or the caller's reader. Safe to
// call from several threads at once. Sound that cannot be read or analysed
// never fails a call: the result is then the marker windows alone.

#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

#include <nlohmann/json.hpp>

#include "music/mix_standard.hpp"
#include "scenes/szenen_objekt.hpp"

namespace fieldreel::musik {

// The kind of an event, in rising priority.
enum class EreignisArt { pegel = 1, pfiff = 2, marker = 3 };

// One event; times in seconds (source time before mapping, output time after).
struct Ereignis {
  double von = 0;
  double bis = 0;
  EreignisArt art = EreignisArt::marker;
  double staerke = 0;                  // 0 to 1
  double konfidenz = 0;                // 0 to 1
  std::optional<int> abschnitt;        // the section, or none: checked against all
  std::optional<double> frequenz_hz;   // whistles only
  std::optional<bool> ducken;          // absent counts as true

  // Times to 6 decimals, strengths to 3, the frequency to 1, never a negative zero.
  Ereignis gerundet() const;
  nlohmann::json als_json() const;
  friend bool operator==(const Ereignis&, const Ereignis&) = default;
};

// "marker", "pegel" or "pfiff".
const char* art_name(EreignisArt art);
int prioritaet(EreignisArt art);

// By `von`, then `bis`, then higher priority first, then section (none first).
bool vor(const Ereignis& a, const Ereignis& b);
void sortieren(std::vector<Ereignis>& ereignisse);

// Reads mono sound of the recording from `von_s` to `bis_s` (source seconds) at
// the settings' `pcm_rate`, as numbers between -1 and 1. May throw anything:
// the caller counts every exception as sound that cannot be read.
// ereignisse_quelle calls it from helper threads, several calls at once (see
// LESEN_NACH_MASCHINE), so a reader must be safe to call concurrently.
using TonLeser = std::function<std::vector<double>(double von_s, double bis_s)>;

// The setting that leaves the number of sections read at once to the machine:
// as many as the render's pool cuts at once (render/schnitt_pool.hpp), since
// each read keeps about one core busy and the machine is otherwise idle for the
// job while the events are read.
inline constexpr int LESEN_NACH_MASCHINE = 0;

// The windows around every moment of every section (moments without a numeric
// time are not in the scenes object). Sorted. Never throws.
std::vector<Ereignis> marker_fenster(const szenen::SzenenObjekt& szenen, const MixEinstellungen& einstellungen);

// All events of a render in source time, sorted: the marker windows, plus the
// level peaks and whistles of each section read with `leser` (or, without one,
// with ffmpeg from the recording) after the match-wide whistle filter.
// Up to `gleichzeitig` sections are read at once (LESEN_NACH_MASCHINE and
// below: the machine decides) while the earlier ones are analysed; the
// analysis takes the sections in their order, so the result does not depend
// on which read ends first.
// Without sound (`hat_ton` false), without a reader and without an ffmpeg and a
// recording, and after any failure while reading or analysing: the marker
// windows alone.
std::vector<Ereignis> ereignisse_quelle(const szenen::SzenenObjekt& szenen, const std::filesystem::path& ffmpeg,
                                        const std::filesystem::path& aufnahme, const MixEinstellungen& einstellungen,
                                        const TonLeser& leser = {}, int gleichzeitig = LESEN_NACH_MASCHINE);

// The ffmpeg arguments that read the recording's sound from `von_s` to `bis_s`
// as 16-bit little-endian mono at the settings' rate to standard output.
std::vector<std::string> ton_lesen_befehl(const std::filesystem::path& ffmpeg, const std::filesystem::path& aufnahme,
                                          double von_s, double bis_s, int rate);

// Runs that command (at most 120 s) and returns the samples divided by 32768.
// Throws szenen::SzenenFehler "ton_lesen" on a non-zero exit, and the
// RenderFehler of the runner when ffmpeg cannot start or hangs.
std::vector<double> ton_lesen(const std::filesystem::path& ffmpeg, const std::filesystem::path& aufnahme,
                              double von_s, double bis_s, int rate);

}  // namespace fieldreel::musik
