#pragma once
// The renderer of this build for the highlight job queue: single-file requests
// go to the frame-accurate single-file render (with its fall-back to the older
// path); games-form requests are refused until the multi-source render exists
// (the request check refuses them earlier). The render environment (ffmpeg,
// highlights folder, fonts) is looked up for each job, so a missing ffmpeg
// fails that job with render_fehler, not the start.
//
// The probe cache is borrowed: start-up owns it and it must outlive the queue.

#include "common/orte.hpp"
#include "ffmpeg/quellen_probe.hpp"
#include "jobs/highlight_warteschlange.hpp"

namespace fieldreel::jobs {

Renderer render_anbindung(const Orte& orte, ffmpeg::ProbeCache& proben);

}  // namespace fieldreel::jobs
