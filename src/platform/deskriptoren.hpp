#pragma once
// The process's limit of open descriptors. Every connection, file and pipe
// takes one; the usual soft limit of 1024 is far below what the system allows
// (the hard limit), and a server at its soft limit can accept nothing more.

#include <cstdint>

namespace fieldreel::platform {

// Raises the soft limit of open descriptors to the hard limit and gives the
// soft limit in force afterwards (0 when it cannot be read). Nothing uses
// select(), so descriptors above 1024 are safe. Call once at start-up, before
// children are started (they inherit the limit). Never throws.
std::uint64_t deskriptor_grenze_anheben();

}  // namespace fieldreel::platform
