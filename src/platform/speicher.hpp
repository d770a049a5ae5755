#pragma once
// Memory and disk space as the system reports them: the process's own heap,
// the memory the system could give to a new job, and the free space of a
// volume. Thread-safe (no shared state); never throws.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

namespace fieldreel::platform {

// Hands freed heap memory back to the system. The allocator keeps what a large
// request or a finished job freed for later use, so without this the resident
// size stays at its peak long after the work is done. Thread-safe; costs a walk
// over the heap, so call it after a job, not after every request.
void freien_speicher_zurueckgeben();

// The "MemAvailable:" line of a /proc/meminfo text in bytes (the kernel's
// estimate of what can be had without swapping, page cache included; MemFree
// leaves the cache out and would call a busy machine full); nullopt without
// such a line.
std::optional<std::uint64_t> verfuegbar_aus_meminfo(std::string_view meminfo);
// The same read from /proc/meminfo now; nullopt when it cannot be read.
std::optional<std::uint64_t> verfuegbarer_arbeitsspeicher_bytes();

// The bytes an unprivileged user may still write on the volume of pfad
// (statvfs); nullopt when it cannot be asked.
std::optional<std::uint64_t> freier_platz_bytes(const std::filesystem::path& pfad);

}  // namespace fieldreel::platform
