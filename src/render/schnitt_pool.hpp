#pragma once
// The pool in which the sections of one render job are cut: the sections are
// independent until the join, so up to a machine-sized number of ffmpeg cuts
// run at once, each with a fixed thread count so that together they never ask
// for more cores than there are. The pool lives inside one job; the job queue
// still runs one job at a time.

#include <cstdint>
#include <vector>

#include "ffmpeg/ffmpeg_lauf.hpp"
#include "platform/prozess.hpp"

namespace fieldreel::render {

// How many cuts run at once and how many threads each of them uses.
struct SchnittPlan {
  int gleichzeitig = 1;        // cuts running at once
  int threads_je_schnitt = 1;  // decoder, graph and x264 threads of one cut
};

// The setting that leaves the number of cuts at once to the machine.
inline constexpr int SCHNITTE_NACH_MASCHINE = 0;

// The most cuts at once on any machine: beyond it the join and the disk, not
// the encoders, set the pace.
inline constexpr int SCHNITTE_HOECHSTENS = 4;

// The plan for `kerne` usable cores: half of them rounded down, at least 1, at
// most SCHNITTE_HOECHSTENS cuts at once (one at a time on 2 cores); each cut gets
// kerne ÷ that number of threads. `einstellung` above 0 (SCHNITTE_NACH_MASCHINE
// and below: the machine decides) replaces the number of
// cuts at once (for tests) but never the threads per cut: x264 writes other
// bytes with another thread count, and the video must be the same whatever the
// pool's size. Pure.
SchnittPlan schnitt_plan(unsigned kerne, int einstellung);

// One cut: its ffmpeg run (progress callback and cancel request are the pool's,
// whatever stands there) and its frames, the weight of its progress.
struct Schnitt {
  ffmpeg::FfmpegAuftrag lauf;
  std::int64_t n_bilder = 1;
};

// Runs the cuts through run_ffmpeg, at most `gleichzeitig` at once, started in
// their order on threads of its own, and returns when all have ended.
// `fortschritt` receives the share done (finished frames plus the running
// cuts' progress, weighted by frames; never falling) from the pool's threads,
// one call at a time. `abbruch` is asked from those threads, several at once.
// The first failure, or a cancel, stops every running cut at once (each ffmpeg
// is killed) and starts no further one; after every thread has ended the
// first failure is thrown (RenderFehler abgebrochen for a cancel, whatever
// the run threw else). Thread-safe for distinct lists of cuts.
void schnitte_ausfuehren(const std::vector<Schnitt>& schnitte, int gleichzeitig,
                         const ffmpeg::FortschrittsMeldung& fortschritt, const platform::Abbruch& abbruch);

}  // namespace fieldreel::render
