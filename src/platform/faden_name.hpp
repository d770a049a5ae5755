#pragma once
// The name of the calling thread as debuggers, top and crash reports show it.

#include <string_view>

namespace fieldreel::platform {

// Names the calling thread; the system keeps at most 15 bytes of it. A name
// the system refuses is dropped silently: the thread runs the same without.
void faden_benennen(std::string_view name);

}  // namespace fieldreel::platform
