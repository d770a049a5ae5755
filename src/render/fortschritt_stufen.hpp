#pragma once
// The percentages a single-file render reports between its steps, named once
// so that the paths, the music pass (through genauer_weg.hpp) and the job
// queue report the same steps by the same numbers. The job list shows them as
// they are; the interface knows no step by its number.

namespace fieldreel::render {

// The frame-accurate path.
inline constexpr double PROZENT_SZENEN_GEFUNDEN = 0;   // the scene sections are known
inline constexpr double PROZENT_ABSCHNITTE_GEWAEHLT = 5;  // the sections to cut are chosen; cutting fills 5 → 85
inline constexpr double PROZENT_GESCHNITTEN = 85;      // every section is cut; the final step fills 85 → 97
inline constexpr double PROZENT_ABGESCHLOSSEN = 97;    // the working-name video is written
inline constexpr double PROZENT_NAHT_GEPRUEFT = 98;    // the seams are checked
inline constexpr double PROZENT_VEROEFFENTLICHT = 99;  // the video and its companions are in place

// The older path cuts its segments over 0 → 100 and reports this before joining them.
inline constexpr double PROZENT_ALT_GESCHNITTEN = 99;

// Both paths, and the job queue once the job is done.
inline constexpr double PROZENT_FERTIG = 100;

}  // namespace fieldreel::render
