/*
 * Builds the ffmpeg command lines and filter graphs for sections and segments. Section times stay
 * exact fractions until bruch_text prints them. For a variable-rate source, the command and the
 * video filter both take their seek from vfr_suche, so the lead-in cut off matches where reading
 * began. In the graph, [vq] feeds the caller's video filter, which must leave [vout]; the sound
 * chain must end in [aend].
 */
#include "render/abschnitt_befehl.hpp"

#include <algorithm>

#include "common/text.hpp"
#include "ffmpeg/ffmpeg_lauf.hpp"
#include "render/render_konstanten.hpp"

namespace fieldreel::render {

namespace fs = std::filesystem;
using szenen::Bruch;

namespace {

std::string drei_stellen(int zahl) {
  const std::string text = std::to_string(zahl);
  return text.size() >= 3 ? text : std::string(3 - text.size(), '0') + text;
}

std::int64_t zehn_hoch(int stellen) {
  std::int64_t wert = 1;
  for (int i = 0; i < stellen; ++i) wert *= 10;
  return wert;
}

}  // namespace

std::string bruch_text(const Bruch& wert, int stellen) {
  // At most nine places keeps the scale within 10^9.
  stellen = std::clamp(stellen, 0, 9);
  const std::int64_t einheit = zehn_hoch(stellen);
  const std::int64_t ganz = (wert * Bruch(einheit)).gerundet();
  const bool negativ = ganz < 0;
  // Adding 1 before negating avoids overflow for the smallest 64-bit value, which has no positive
  // counterpart.
  const std::uint64_t betrag = negativ ? static_cast<std::uint64_t>(-(ganz + 1)) + 1 : static_cast<std::uint64_t>(ganz);
  std::string text = std::to_string(betrag / static_cast<std::uint64_t>(einheit));
  if (stellen > 0) {
    std::string rest = std::to_string(betrag % static_cast<std::uint64_t>(einheit));
    // Leading zeros must be restored: 1.05 with three places is 1050, the remainder 50 becomes
    // "050", and the text is "1.050".
    text += "." + std::string(static_cast<std::size_t>(stellen) - rest.size(), '0') + rest;
  }
  return negativ ? "-" + text : text;
}

std::string rate_text(const Bruch& fps) {
  if (fps.nenner() == 1) return std::to_string(fps.zaehler());
  return std::to_string(fps.zaehler()) + "/" + std::to_string(fps.nenner());
}

// Subtracts two rounded running positions instead of rounding each length, so consecutive sections
// add up without drift. At 48000 samples and 30000/1001 fps a frame lasts 1601.6 samples; the
// first three frames get 1602, 1601 and 1602.
std::int64_t ton_proben(std::int64_t n_vorher, std::int64_t n, const Bruch& fps) {
  const Bruch pro_bild = Bruch(TON_RATE) / fps;
  return (Bruch(n_vorher + n) * pro_bild).gerundet() - (Bruch(n_vorher) * pro_bild).gerundet();
}

VfrSuche vfr_suche(std::int64_t k, const Bruch& fps) {
  const Bruch bild_start = Bruch(k) / fps;
  // A quarter of a frame, rounded to whole samples. At 25 fps and 48000 samples that is 480
  // samples: frame 100 starts at 4 s, so reading starts at 3.99 s.
  const Bruch vorlauf = Bruch((Bruch(TON_RATE / 4) / fps).gerundet(), TON_RATE);
  const Bruch start = max(Bruch(0), bild_start - vorlauf);
  VfrSuche suche;
  suche.start_s = Bruch((start * Bruch(1'000'000)).gerundet(), 1'000'000);
  // Measured from the rounded start, which is what -ss receives, so the rounding error does not
  // shift the picture.
  suche.vorlauf_s = bild_start - suche.start_s;
  suche.vorlauf_proben = (suche.vorlauf_s * Bruch(TON_RATE)).gerundet();
  return suche;
}

std::string ton_filter(std::int64_t proben, TonQuelle ton, Blende blende, std::int64_t vorlauf_proben) {
  const std::string l = std::to_string(proben);
  if (ton == TonQuelle::stille) return "anullsrc=r=48000:cl=stereo,atrim=end_sample=" + l + "[aend]";
  std::string kette = "[0:a]aresample=48000,asetpts=N/SR/TB,";
  if (vorlauf_proben > 0) kette += "atrim=start_sample=" + std::to_string(vorlauf_proben) + ",asetpts=N/SR/TB,";
  // Padding followed by trimming gives exactly `proben` samples, whether the source is too short
  // or too long.
  kette += "apad=whole_len=" + l + ",atrim=end_sample=" + l;
  // Half the length at most, so the two fades cannot overlap; a single sample gets none.
  const std::int64_t b = std::min<std::int64_t>(NAHT_BLENDE_PROBEN, proben / 2);
  if (blende == Blende::ja && b > 0) {
    kette += ",afade=t=in:ns=" + std::to_string(b) + ",afade=t=out:start_sample=" + std::to_string(proben - b) +
             ":nb_samples=" + std::to_string(b);
  }
  return kette + "[aend]";
}

std::string vorspann_filter(std::int64_t k, const Bruch& fps, Bildraster raster) {
  if (raster == Bildraster::konstant) return "[0:v]setpts=PTS-STARTPTS[vq]";
  const VfrSuche suche = vfr_suche(k, fps);
  // Moves the wanted frame's start to zero and begins the even frame grid there.
  return "[0:v]setpts=PTS-" + bruch_text(suche.vorlauf_s, 6) + "/TB,fps=fps=" + rate_text(fps) +
         ":start_time=0[vq]";
}

std::string abschnitt_graph(const AbschnittAngaben& a) {
  // tpad repeats the last frame without end, so the trim is what stops the stream, at exactly `n`
  // frames.
  return vorspann_filter(a.k, a.fps, a.raster) + ";" + a.video_filter + ";" +
         "[vout]tpad=stop_mode=clone:stop=-1,trim=end_frame=" + std::to_string(a.n) + "[vend];" + a.ton;
}

std::vector<std::string> abschnitt_befehl(const AbschnittAngaben& a) {
  const Bruch start = a.raster == Bildraster::variabel ? vfr_suche(a.k, a.fps).start_s : Bruch(a.k) / a.fps;
  // Two frames more than needed are read; the trim drops the surplus.
  const Bruch ende = Bruch(a.k + a.n + 2) / a.fps;
  const std::string threads = std::to_string(a.threads);
  std::vector<std::string> cmd = {a.ffmpeg.string(), "-y"};
  if (!a.lavfi) cmd.insert(cmd.end(), {"-ss", bruch_text(start, 6), "-to", bruch_text(ende, 6)});
  // ffmpeg options apply to the file that follows: here the input, further down the output.
  if (a.threads > 0) cmd.insert(cmd.end(), {"-threads", threads});
  if (a.lavfi) {
    cmd.insert(cmd.end(), {"-f", "lavfi", "-i", *a.lavfi});
  } else {
    cmd.insert(cmd.end(), {"-i", ffmpeg::ffmpeg_pfad(a.quelle)});
  }
  // These become inputs 1, 2 and so on, so their order must match the indices in the video filter.
  for (const fs::path& eingabe : a.extra_eingaben) bild_eingabe(cmd, eingabe);
  if (a.threads > 0) cmd.insert(cmd.end(), {"-filter_complex_threads", threads});
  cmd.insert(cmd.end(), {"-filter_complex", abschnitt_graph(a), "-map", "[vend]", "-map", "[aend]"});
  if (a.raster == Bildraster::variabel) cmd.insert(cmd.end(), {"-fps_mode", "cfr"});
  cmd.insert(cmd.end(), X264_OPTIONEN.begin(), X264_OPTIONEN.end());
  if (a.threads > 0) cmd.insert(cmd.end(), {"-threads", threads});
  cmd.insert(cmd.end(), {"-c:a", "pcm_s16le", "-ar", "48000", "-ac", "2", "-progress", "pipe:1", "-nostats",
                         ffmpeg::ffmpeg_pfad(a.ziel)});
  return cmd;
}

void bild_eingabe(std::vector<std::string>& befehl, const fs::path& bild) {
  // Without pattern_type none, a % in the file name would be read as a sequence pattern.
  befehl.insert(befehl.end(), {"-f", "image2", "-pattern_type", "none", "-i", ffmpeg::ffmpeg_pfad(bild)});
}

std::string abschnitt_dateiname(int i) { return "abschnitt_" + drei_stellen(i) + ".mov"; }
std::string segment_dateiname(int i) { return "segment_" + drei_stellen(i) + ".mp4"; }

std::vector<std::string> segment_befehl(const fs::path& ffmpeg, const fs::path& quelle, double start_s,
                                        double ende_s, const std::string& video_filter,
                                        const std::vector<fs::path>& extra_eingaben, const fs::path& ziel) {
  std::vector<std::string> cmd = {ffmpeg.string(),        "-y", "-ss", zahl_text(start_s, 3), "-to",
                                  zahl_text(ende_s, 3), "-i", ffmpeg::ffmpeg_pfad(quelle)};
  for (const fs::path& eingabe : extra_eingaben) bild_eingabe(cmd, eingabe);
  // The question mark makes the sound optional, so a silent source does not fail.
  cmd.insert(cmd.end(), {"-filter_complex", video_filter, "-map", "[vout]", "-map", "0:a?"});
  cmd.insert(cmd.end(), X264_OPTIONEN.begin(), X264_OPTIONEN.end());
  cmd.insert(cmd.end(), {"-c:a", "aac", "-progress", "pipe:1", "-nostats", ffmpeg::ffmpeg_pfad(ziel)});
  return cmd;
}

}  // namespace fieldreel::render
