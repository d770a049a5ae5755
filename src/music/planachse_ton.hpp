#pragma once
// The sound of the planning axis, on which cards (sponsor and photo cards)
// are sections of their own: the events of the match sound are heard there,
// so that the planner and the mix see them where the video will have them.
//
// Inside a card group the reader gives silence, since cards carry none;
// elsewhere it reads the recording at the render-axis time the planning time
// maps to, and a span that falls before the recording's start is silence too.
// The reader is as thread-safe as the recording's reader it wraps.

#include "music/ereignisse.hpp"
#include "render/karten_plan.hpp"
#include "scenes/bruch.hpp"

namespace fieldreel::musik {

// A reader of planning-axis seconds over `aufnahme` (a reader in recording
// seconds at `rate` samples per second). Each piece between group borders
// has exactly round(bis × rate) − round(von × rate) samples (shorter reads of
// the recording are padded with silence, longer ones cut), so that the
// samples stay on the planning axis's clock.
TonLeser planachsen_leser(const render::KartenAbbildung& achse, const szenen::Bruch& fps, int rate, TonLeser aufnahme);

}  // namespace fieldreel::musik
