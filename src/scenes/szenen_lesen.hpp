#pragma once
// Reading a "fieldreel-szenen" object (version 1) back into a SzenenObjekt, and
// the format rules every scenes object must keep, whoever built it. The
// planner's texts are the user's texts: a broken object is a fault of its
// builder and the renderer reports the text as a render error. Pure;
// thread-safe.

#include <nlohmann/json.hpp>

#include "scenes/szenen_objekt.hpp"

namespace fieldreel::szenen {

// Frame rates above this are no recordings; a larger value would overflow the
// frame numbers of an hour's sections.
inline constexpr double FPS_MAX = 1000.0;

// The object of the JSON value. Fails with SzenenFehler code "szenen_ungueltig"
// and the first broken rule's text:
//   "Kein Szenen-Objekt (format fieldreel-szenen)." (no object, other format,
//     `abschnitte` present but no list);
//   "Szenen-Version <version> wird nicht unterstuetzt." (version not exactly 1);
//   "Szenen ohne gueltige fps." (`quelle.fps` no number above 0 and at most FPS_MAX);
//   "Abschnitt ohne gueltiges S/n_bilder." (a section that is no object, with an
//     `S` that is no number from 0 to 1e9 s, or an `n_bilder` that is no whole
//     number from 1 to 1e12);
//   "Abschnitte ueberlappen oder sind nicht sortiert." (a start frame before the
//     previous section's end frame).
// The start frame is S × fps rounded (ties to even), the end frame start +
// n_bilder. Moments need a numeric `t` (others are left out); `rang` and
// `sicherheit` are 0 when they are no numbers; a fixed section keeps none.
// Section keys other than the read ones are carried in `zusatz`; `i` is
// renumbered in order. The frame rate is recovered as an exact fraction when
// it is one with a denominator up to 1001 (30000/1001 written as 29.97002997…).
SzenenObjekt szenen_aus_json(const nlohmann::json& objekt);

// The format rules for an object built in the program: fps above 0, every
// section at least one frame, sections sorted without overlap. Fails as above.
void szenen_pruefen(const SzenenObjekt& objekt);

}  // namespace fieldreel::szenen
