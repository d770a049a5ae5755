#pragma once
// The ffmpeg command of one section of the frame-accurate render: the section
// is cut on the source's frame raster with exactly n frames and exactly L
// samples of 16-bit PCM stereo sound at 48000 Hz, and the sound fades in and
// out over a few samples so the seams never click. Also the older path's
// segment command, cut in seconds with AAC sound. Pure functions: building a
// command never runs it. Every number is written locale-free; times come from
// exact fractions (frame k begins at k ÷ fps) rounded to the nearest
// microsecond, an exact half to the even neighbour.
//
// The picture is ended inside the graph (tpad clones the last frame should the
// source end early, trim stops after frame n) rather than by "-frames:v n":
// that option ends the whole output when the n-th picture is written, so the
// sound of a section (above all the silent sound of cards and silent sources,
// and always that of one-frame sections) came out short.

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "scenes/bruch.hpp"

namespace fieldreel::render {

// The picture encoding of every section. The export's end card is encoded with
// the same options, so that its H.264 parameter sets equal the highlight
// video's and the two join by copying. x264's own lookahead thread is off
// (sync-lookahead=0): with it, the frame types of a cut's last frames depend on
// how far that thread got when the input ended, so a busy machine gave the same
// section other bytes now and then. The frame threads stay.
inline constexpr std::array<const char*, 8> X264_OPTIONEN{"-c:v",     "libx264",      "-preset",
                                                        "veryfast", "-pix_fmt",     "yuv420p",
                                                        "-x264-params", "sync-lookahead=0"};

// Whether a source has a constant frame rate or is cut onto a chosen raster.
enum class Bildraster { konstant, variabel };
// Whether the section's sound comes from the source or is silence of the same length.
enum class TonQuelle { quelle, stille };
// Whether the seam fades are applied.
enum class Blende { ja, nein };

// The fraction as decimal text with `stellen` decimals (0 to 9), rounded to the
// nearest, an exact half to the even neighbour: 1001/30000 with 6 gives "0.033367".
std::string bruch_text(const szenen::Bruch& wert, int stellen);
// The rate as ffmpeg's filters take it: "30000/1001", or "25" for a whole rate.
std::string rate_text(const szenen::Bruch& fps);

// The sample count of a section of n frames after n_vorher frames of earlier
// sections: round((n_vorher + n) × 48000 ÷ fps) − round(n_vorher × 48000 ÷ fps),
// so that the rounding never accumulates over many sections.
std::int64_t ton_proben(std::int64_t n_vorher, std::int64_t n, const szenen::Bruch& fps);

// The early seek of a variable-rate source: a quarter frame (in whole samples)
// before frame k, never before 0.
struct VfrSuche {
  szenen::Bruch start_s;            // the seek point as written (whole microseconds)
  szenen::Bruch vorlauf_s;          // k ÷ fps − start_s, exact
  std::int64_t vorlauf_proben = 0;  // vorlauf_s × 48000, rounded
};
VfrSuche vfr_suche(std::int64_t k, const szenen::Bruch& fps);

// The sound chain of a section, ending in "[aend]": from input 0's sound
// (resampled, timestamps from the sample count, the lead trimmed, padded and
// cut to exactly `proben` samples, faded) or, without source sound, silence of
// the same length from anullsrc (no input used).
std::string ton_filter(std::int64_t proben, TonQuelle ton, Blende blende, std::int64_t vorlauf_proben);

// Everything one section command needs.
struct AbschnittAngaben {
  std::filesystem::path ffmpeg;
  std::filesystem::path quelle;
  // Input 0 as a lavfi source ("color=c=black:…" of a title card) instead of
  // `quelle`, read from its start: no seek.
  std::optional<std::string> lavfi;
  std::int64_t k = 0;                 // first source frame
  std::int64_t n = 1;                 // frames to write, at least 1
  szenen::Bruch fps{25};              // the raster rate, exact
  std::string video_filter;           // overlay graph from "[vq]" to "[vout]"
  std::vector<std::filesystem::path> extra_eingaben;  // inputs 1, 2, … of the overlay graph
  std::string ton;                    // the sound chain ending in "[aend]"
  std::filesystem::path ziel;         // abschnitt_NNN.mov
  Bildraster raster = Bildraster::konstant;
  // Threads of the source's decoder, of the graph and of x264; 0 leaves the
  // choice to ffmpeg (every core). x264's output depends on its thread count.
  int threads = 0;
};

// The lead-in of the graph: "[0:v]setpts=PTS-STARTPTS[vq]", or for a variable
// rate the lead taken off and the frames placed on the raster.
std::string vorspann_filter(std::int64_t k, const szenen::Bruch& fps, Bildraster raster);
// The complete graph: lead-in; overlay; picture end after n frames; sound.
std::string abschnitt_graph(const AbschnittAngaben& angaben);
// The whole argument list, argument 0 being the ffmpeg path. Paths are
// absolute; the extra inputs are still pictures (bild_eingabe).
// With a thread count it stands before the source ("-threads"), as
// "-filter_complex_threads" and again as the output's "-threads".
std::vector<std::string> abschnitt_befehl(const AbschnittAngaben& angaben);

// Appends a still picture as the next input: "-f image2 -pattern_type none -i"
// and its path, so that a "%d" in the path (a folder "Profil 100%d") is read
// as it stands rather than as an image sequence. The demuxer is named because
// ffmpeg may otherwise probe a PNG as png_pipe, which has no pattern option.
void bild_eingabe(std::vector<std::string>& befehl, const std::filesystem::path& bild);

// "abschnitt_" + three-digit index + ".mov"; "segment_" + three-digit index + ".mp4".
std::string abschnitt_dateiname(int i);
std::string segment_dateiname(int i);

// The older path's command of one segment, cut in seconds (three decimals) with
// the overlay graph from "[0:v]" to "[vout]" and AAC sound when the source has any.
std::vector<std::string> segment_befehl(const std::filesystem::path& ffmpeg, const std::filesystem::path& quelle,
                                        double start_s, double ende_s, const std::string& video_filter,
                                        const std::vector<std::filesystem::path>& extra_eingaben,
                                        const std::filesystem::path& ziel);

}  // namespace fieldreel::render
