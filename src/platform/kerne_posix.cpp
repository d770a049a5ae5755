#include "platform/kerne.hpp"

#include <sched.h>

#include <thread>

namespace fieldreel::platform {

unsigned nutzbare_kerne() {
  // hardware_concurrency counts every core online and ignores the affinity
  // mask, so a program restricted to two cores would plan for all of them.
  cpu_set_t maske;
  CPU_ZERO(&maske);
  if (::sched_getaffinity(0, sizeof(maske), &maske) == 0) {
    const int anzahl = CPU_COUNT(&maske);
    if (anzahl > 0) return static_cast<unsigned>(anzahl);
  }
  const unsigned online = std::thread::hardware_concurrency();
  return online > 0 ? online : 1;
}

}  // namespace fieldreel::platform
