#pragma once
// The renderer of this build for the highlight job queue: single-file requests
// go to the frame-accurate single-file render (with its fall-back to the older
// path), those with music to the same path with the music pass and its
// provider RenderAuftrag::musik_anbieter (never falling back); games-form
// requests to the render over several recordings (render/mehrquellen.hpp),
// with music through the same pass reading the sound along the recordings'
// axis. The render environment (ffmpeg,
// highlights folder, fonts) is looked up for each job, so a missing ffmpeg
// fails that job with render_fehler, not the start.
//
// The probe cache and the working-folder register are borrowed: start-up owns
// them and they must outlive the queue. `schnitt_parallel` is the number of
// sections a render cuts at once (render::SCHNITTE_NACH_MASCHINE: as many as
// suit the machine).

#include "common/orte.hpp"
#include "ffmpeg/quellen_probe.hpp"
#include "jobs/highlight_warteschlange.hpp"
#include "render/arbeitsordner.hpp"

namespace fieldreel::jobs {

Renderer render_anbindung(const Orte& orte, ffmpeg::ProbeCache& proben, render::Arbeitsordner& arbeitsordner,
                          int schnitt_parallel);

}  // namespace fieldreel::jobs
