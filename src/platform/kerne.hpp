#pragma once
// How many processor cores this process may run on.

namespace fieldreel::platform {

// The cores the process is allowed to use (its affinity mask, so a run under
// `taskset -c 0,1` counts 2), else the cores online; at least 1. Thread-safe;
// never throws.
unsigned nutzbare_kerne();

}  // namespace fieldreel::platform
