/*
 * Lifts the soft descriptor limit to the hard one; when setrlimit refuses, grenze keeps its old
 * values and the unchanged soft limit is returned.
 */
#include "platform/deskriptoren.hpp"

#include <sys/resource.h>

namespace fieldreel::platform {

std::uint64_t deskriptor_grenze_anheben() {
  rlimit grenze{};
  if (::getrlimit(RLIMIT_NOFILE, &grenze) != 0) return 0;
  if (grenze.rlim_cur < grenze.rlim_max) {
    rlimit hoeher = grenze;
    hoeher.rlim_cur = grenze.rlim_max;
    if (::setrlimit(RLIMIT_NOFILE, &hoeher) == 0) grenze = hoeher;
  }
  return static_cast<std::uint64_t>(grenze.rlim_cur);
}

}  // namespace fieldreel::platform
