/*
 * Cuts the name to 15 bytes, because pthread_setname_np refuses a longer one instead of shortening
 * it.
 */
#include "platform/faden_name.hpp"

#include <pthread.h>

#include <string>

namespace fieldreel::platform {

void faden_benennen(std::string_view name) {
  const std::string kurz(name.substr(0, 15));
  ::pthread_setname_np(::pthread_self(), kurz.c_str());
}

}  // namespace fieldreel::platform
