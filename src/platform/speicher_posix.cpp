#include "platform/speicher.hpp"

#include <malloc.h>

namespace fieldreel::platform {

void freien_speicher_zurueckgeben() { malloc_trim(0); }

}  // namespace fieldreel::platform
