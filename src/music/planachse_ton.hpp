#pragma once
// The sound of the planning axis, on which cards (sponsor, photo and title
// cards) are sections of their own: the events of the match sound are heard
// there, so that the planner and the mix see them where the video will have
// them.
//
// Inside a card group the reader gives silence, since cards carry none;
// elsewhere it reads the recording at the render-axis time the planning time
// maps to, and a span that falls before the recording's start is silence too.
// The readers are as thread-safe as the reader they wrap.

#include "music/ereignisse.hpp"
#include "render/karten_plan.hpp"
#include "scenes/bruch.hpp"
#include "scenes/szenen_objekt.hpp"

namespace fieldreel::musik {

// A reader of planning-axis seconds over `aufnahme` (a reader in recording
// seconds at `rate` samples per second). Each piece between group borders
// has exactly round(bis × rate) − round(von × rate) samples (shorter reads of
// the recording are padded with silence, longer ones cut), so that the
// samples stay on the planning axis's clock.
TonLeser planachsen_leser(const render::KartenAbbildung& achse, const szenen::Bruch& fps, int rate, TonLeser aufnahme);

// A reader over `leser` (planning-axis seconds at `rate`) that gives silence
// inside every card section of `szenen` (render::ist_karte: title, photo and
// sponsor cards alike, by their `zusatz`), whatever `leser` finds there: a
// title card of the games form lies on the recordings' axis, not in a card
// group, and must stay silent however the files around it lie. A card covers
// the samples from round((S − von) × rate) to round((E − von) × rate); the
// count and places of all samples are those of `leser`.
TonLeser karten_stille(const szenen::SzenenObjekt& szenen, int rate, TonLeser leser);

}  // namespace fieldreel::musik
