/*
 * Chooses the moment of a preview frame and assembles the ffmpeg arguments as separate list
 * entries, so paths with spaces need no quoting here.
 */
#include "library/vorschau_befehl.hpp"

#include <algorithm>

#include "common/text.hpp"
#include "ffmpeg/probe_bericht.hpp"

namespace fieldreel::library {

double vorschau_zeitpunkt_s(std::optional<double> dauer_s) {
  // Written as a negated comparison so that NaN, like zero and negative durations, gets the
  // fallback.
  if (!dauer_s || !(*dauer_s > 0.0)) return VORSCHAU_OHNE_DAUER_S;
  // A recording of 5400 s gives 540 s; one of 7200 s would give 720 s and is held at 600 s.
  return std::min(*dauer_s * 0.1, VORSCHAU_SPAETESTENS_S);
}

std::vector<std::string> vorschau_befehl(const std::filesystem::path& ffmpeg, const std::filesystem::path& aufnahme,
                                         const std::filesystem::path& ziel, double zeit_s, int breite_px) {
  std::vector<std::string> befehl{ffmpeg.string(), "-hide_banner", "-nostdin", "-y", "-loglevel", "error"};
  if (zeit_s > 0.0) befehl.insert(befehl.end(), {"-ss", zahl_text(zeit_s, 2)});
  befehl.insert(befehl.end(), {"-i", ffmpeg::ffmpeg_datei_adresse(aufnahme), "-map", "0:V:0", "-frames:v", "1", "-vf",
                               "scale=" + std::to_string(breite_px) + ":-2", "-q:v",
                               std::to_string(VORSCHAU_JPEG_QUALITAET), "-f", "image2", "-update", "1",
                               ffmpeg::ffmpeg_datei_adresse(ziel)});
  return befehl;
}

}  // namespace fieldreel::library
