#pragma once
// The process's own memory, as the operating system sees it.

namespace fieldreel::platform {

// Hands freed heap memory back to the system. The allocator keeps what a large
// request or a finished job freed for later use, so without this the resident
// size stays at its peak long after the work is done. Thread-safe; costs a walk
// over the heap, so call it after a job, not after every request.
void freien_speicher_zurueckgeben();

}  // namespace fieldreel::platform
