#pragma once
// What the upload-version queue of this build asks the world: versions made
// by render::upload_fassung with the program's ffmpeg (looked up per order, so
// a missing ffmpeg fails that order with fassung_fehler, not the start) at low
// priority; the duration of a recording from the probe cache; whether the
// highlight queue runs a job. The services are borrowed and must outlive the queue.

#include "common/orte.hpp"
#include "ffmpeg/quellen_probe.hpp"
#include "jobs/fassungen_warteschlange.hpp"
#include "jobs/highlight_warteschlange.hpp"

namespace fieldreel::jobs {

FassungenUmgebung fassungen_anbindung(const Orte& orte, ffmpeg::ProbeCache& proben, HighlightWarteschlange& highlights);

}  // namespace fieldreel::jobs
